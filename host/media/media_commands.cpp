#include "host/media/media_commands.h"

#include "host/host_services.h"
#include "host/media/decode_pipeline.h"
#include "host/media/external_decoder.h"
#include "host/media/peak_commands.h"
#include "host/media/peak_recorder.h"
#include "host/media/sample_stream_writer.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

// The samples go to the page through the stream it opened while the decode runs; the answer only
// counts them. A decode that fails cuts the stream, so the page never takes a part for the whole;
// a page that stops reading (the job was cancelled) stops the decode.
Reply decodeIntoStream(const std::string &path, const std::string &token, HostServices &host) {
    std::shared_ptr<ByteStream> stream = host.takeStream(token);
    if (!stream) return Reply::error("no such stream");
    std::stop_callback closing(host.stopToken(), [&stream] { stream->cancel(); });
    SampleStreamWriter writer(stream);
    // The waveform's peaks are summarised on the way, so that the editor need not decode again.
    PeakRecorder peaks(&writer);
    const auto stamp = fileStamp(path);
    DecodeOptions options;
    options.onProgress = [&host, &path](double percent) { emitDecodeProgress(host, path, percent); };
    options.stop = stream->stopToken();
    options.receiver = &peaks;
    DecodeResult result = decodeFile(path, options);
    if (!result.ok()) {
        writer.fail();
        return Reply::error(result.error());
    }
    writer.finish();
    rememberPeaks(path, stamp, peaks.finish());
    return Reply::json(result.sampleCount());
}

Reply decodeAudioCommand(const CommandArgs &args, HostServices &host) {
    const std::string path = args.path("path");
    if (std::optional<std::string> stream = args.optionalString("stream")) return decodeIntoStream(path, *stream, host);
    const auto stamp = fileStamp(path);
    DecodeOptions options;
    options.onProgress = [&host, &path](double percent) { emitDecodeProgress(host, path, percent); };
    options.stop = host.stopToken();
    DecodeResult result = decodeFile(path, options);
    if (!result.ok()) return Reply::error(result.error());
    PeakBuilder peaks;
    peaks.add(result.samples());
    rememberPeaks(path, stamp, peaks.finish());
    return Reply::bytes(RawBytes::fromSamples(result.takeSamples()));
}

Reply ffmpegPathCommand(const CommandArgs &, HostServices &) {
    std::optional<std::filesystem::path> found = findFfmpeg();
    if (!found) return Reply::null();
    return Reply::json(lossyUtf8(found->string()));
}

} // namespace

void emitDecodeProgress(HostServices &host, const std::string &path, double percent) {
    try {
        host.emitEvent("qmr://decode-progress", Json{{"path", path}, {"pct", percent}});
    } catch (...) {
        // Progress is a courtesy; the decode goes on without it.
    }
}

void registerMediaCommands(CommandTable &table) {
    table.add({"decode_audio", RunMode::Task, decodeAudioCommand});
    table.add({"ffmpeg_path", RunMode::Inline, ffmpegPathCommand});
    registerPeakCommands(table);
}

} // namespace qmr
