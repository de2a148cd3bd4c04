#include "host/media/ffmpeg_decoder.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "host/media/ffmpeg_handles.h"
#include "host/media/frame_sink.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

// One-time settings of the library, for the whole process:
// - quiet: errors travel back as values, and its console messages would have no reader in the app;
// - no single allocation above 256 MiB: some readers allocate whatever a header claims before
//   checking it against the data (a 254-byte WAV claiming a 1.7 GB metadata chunk took that much
//   memory). Audio decoding needs far less; a day-long M4A's packet index is under 100 MB.
void configureLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(std::size_t(256) << 20);
    });
}

// A decode reads its own input and nothing else: playlists, external references and the like
// inside a media file could otherwise make the library open other files or URLs.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) { return AVERROR(EPERM); }

class BuiltInDecode {
public:
    BuiltInDecode(MediaInput &input, const ProgressCallback &onProgress, std::stop_token stop,
                  SampleReceiver *receiver)
        : input_(input), onProgress_(onProgress), stop_(std::move(stop)), receiver_(receiver) {}

    DecodeResult run(const std::string &hint);

private:
    enum class Step { Continue, End, Fail };

    std::string describe(int code) const {
        std::string system = input_.osErrorFor(code);
        return system.empty() ? avErrorText(code) : system;
    }
    DecodeResult fail(int code) const { return DecodeResult::failure(describe(code)); }

    int openContainer(const std::string &hint);
    const AVStream *chooseTrack() const;
    TrackLength trackLength(const AVStream &track) const;
    std::string openDecoder(const AVStream &track);
    Step decodePackets(FrameSink &sink);
    Step drainDecoder(FrameSink &sink);
    Step failOrEnd(const FrameSink &sink, int code);

    MediaInput &input_;
    const ProgressCallback &onProgress_;
    std::stop_token stop_;
    SampleReceiver *receiver_;
    bool stopped_ = false;
    // Declared in this order so that the container closes before the reader it reads through.
    AvioContextPtr avio_;
    FormatContextPtr format_;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr frame_;
    int trackIndex_ = -1;
    int failure_ = 0;
};

DecodeResult BuiltInDecode::run(const std::string &hint) {
    configureLibrary();
    avio_ = openAvio(input_);
    if (!avio_) return fail(AVERROR(ENOMEM));
    if (int rc = openContainer(hint); rc < 0) return fail(rc);
    // Fills in what headers leave open, such as the sample rate of a bare AAC stream. A failure
    // only leaves some tracks undescribed, which the choice below then skips.
    avformat_find_stream_info(format_.get(), nullptr);

    const AVStream *track = chooseTrack();
    if (!track) return DecodeResult::failure("no audio track");
    trackIndex_ = track->index;
    if (std::string error = openDecoder(*track); !error.empty()) return DecodeResult::failure(error);
    // The demuxer may skip the other tracks' data altogether.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != trackIndex_) format_->streams[i]->discard = AVDISCARD_ALL;

    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) return fail(AVERROR(ENOMEM));

    FrameSink sink(track->codecpar->sample_rate, trackLength(*track), input_.size(), onProgress_, receiver_);
    if (decodePackets(sink) == Step::Fail) return stopped_ ? DecodeResult::failure("cancelled") : fail(failure_);
    Samples samples = sink.finish();
    if (samples.empty() && sink.handedOver() == 0) return DecodeResult::failure("empty");
    if (receiver_) return DecodeResult::delivered(sink.handedOver());
    return DecodeResult::success(std::move(samples));
}

int BuiltInDecode::openContainer(const std::string &hint) {
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) return AVERROR(ENOMEM);
    raw->pb = avio_.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = refuseNestedOpen;
    // The probe sees this name instead of the real path: its extension is the hint, and without a
    // hint only the bytes count. The library's defaults trim encoder delay and padding where the
    // container declares them (gapless playback).
    const std::string name = hint.empty() ? std::string() : "input." + hint;
    int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr); // frees `raw` when it fails
    if (rc >= 0) format_.reset(raw);
    return rc;
}

// The first track, in the container's order, with a codec and a known sample rate. A declared
// rate of 0 counts as unknown: it would give a rate ratio of 0.
const AVStream *BuiltInDecode::chooseTrack() const {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVCodecParameters *codec = format_->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO && codec->codec_id != AV_CODEC_ID_NONE && codec->sample_rate > 0)
            return format_->streams[i];
    }
    return nullptr;
}

// The track's length in frames as its container declares it, or as the library estimated it from
// the bit rate (marked so: such a length only drives the progress).
TrackLength BuiltInDecode::trackLength(const AVStream &track) const {
    const AVRational frame{1, track.codecpar->sample_rate};
    std::int64_t frames = 0;
    if (track.duration != AV_NOPTS_VALUE && track.duration > 0) frames = av_rescale_q(track.duration, track.time_base, frame);
    else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        frames = av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, frame);
    TrackLength length{.frames = std::nullopt,
                       .estimated = format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE};
    if (frames > 0) length.frames = static_cast<std::uint64_t>(frames);
    return length;
}

std::string BuiltInDecode::openDecoder(const AVStream &track) {
    const AVCodec *codec = avcodec_find_decoder(track.codecpar->codec_id);
    if (!codec)
        return fmt::format("{} ({})", avErrorText(AVERROR_DECODER_NOT_FOUND),
                           avcodec_get_name(track.codecpar->codec_id));
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_) return describe(AVERROR(ENOMEM));
    int rc = avcodec_parameters_to_context(decoder_.get(), track.codecpar);
    if (rc >= 0) {
        decoder_->pkt_timebase = track.time_base;
        rc = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    return rc < 0 ? describe(rc) : std::string();
}

// Reads and decodes packets until the input ends or an error ends the decode. A read failure
// after some output, a decoder failure after some output and a change of sample rate end it
// normally, keeping the samples so far; the same failures before any output fail it.
BuiltInDecode::Step BuiltInDecode::decodePackets(FrameSink &sink) {
    for (;;) {
        if (stop_.stop_requested()) {
            stopped_ = true;
            return Step::Fail;
        }
        int rc = av_read_frame(format_.get(), packet_.get());
        if (rc < 0) {
            if (rc != AVERROR_EOF && !sink.hasOutput()) return failOrEnd(sink, rc);
            break;
        }
        PacketUnref unref(packet_.get());
        if (packet_->stream_index != trackIndex_) continue;
        rc = avcodec_send_packet(decoder_.get(), packet_.get());
        if (rc == AVERROR_INVALIDDATA) continue; // a malformed packet is skipped
        if (rc < 0) return failOrEnd(sink, rc);
        if (Step step = drainDecoder(sink); step != Step::Continue) return step;
    }
    // The input has ended: the decoder hands out what it still holds.
    if (int rc = avcodec_send_packet(decoder_.get(), nullptr); rc < 0) return failOrEnd(sink, rc);
    return drainDecoder(sink);
}

// Passes every frame the decoder has ready to the sink.
BuiltInDecode::Step BuiltInDecode::drainDecoder(FrameSink &sink) {
    for (;;) {
        int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return Step::Continue;
        if (rc == AVERROR_INVALIDDATA) continue; // the decoder dropped a malformed packet
        if (rc < 0) return failOrEnd(sink, rc);
        FrameUnref unref(frame_.get());
        switch (sink.consume(*frame_)) {
        case FrameSink::Outcome::Accepted: break;
        case FrameSink::Outcome::RateChanged: return Step::End;
        case FrameSink::Outcome::Failed: return failOrEnd(sink, sink.errorCode());
        }
    }
}

BuiltInDecode::Step BuiltInDecode::failOrEnd(const FrameSink &sink, int code) {
    if (sink.hasOutput()) return Step::End;
    failure_ = code;
    return Step::Fail;
}

} // namespace

std::string probeHint(std::string_view path) {
#ifdef _WIN32
    constexpr std::string_view separators = "\\/";
#else
    constexpr std::string_view separators = "/";
#endif
    while (!path.empty() && separators.find(path.back()) != std::string_view::npos) path.remove_suffix(1);
    std::size_t slash = path.find_last_of(separators);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return fileExtension(name);
}

DecodeResult decodeBuiltIn(MediaInput &input, const std::string &hint, const ProgressCallback &onProgress,
                           std::stop_token stop, SampleReceiver *receiver) {
    return BuiltInDecode(input, onProgress, std::move(stop), receiver).run(hint);
}

DecodeResult decodeFileBuiltIn(const std::string &path, const ProgressCallback &onProgress, std::stop_token stop,
                               SampleReceiver *receiver) {
    std::string error;
    std::unique_ptr<FileInput> input = FileInput::open(path, error);
    if (!input) return DecodeResult::failure(error);
    return decodeBuiltIn(*input, probeHint(path), onProgress, std::move(stop), receiver);
}

} // namespace qmr
