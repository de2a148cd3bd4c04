#include "host/media/decode_pipeline.h"

#include "host/media/ffmpeg_decoder.h"

namespace qmr {

DecodeResult decodeFile(const std::string &path, const DecodeOptions &options) {
    DecodeResult builtIn = decodeFileBuiltIn(path, options.onProgress, options.stop, options.receiver);
    if (builtIn.ok() || options.stop.stop_requested()) return builtIn;

    std::optional<std::filesystem::path> ffmpeg = options.findFfmpeg ? options.findFfmpeg() : std::nullopt;
    std::string external = "not installed";
    if (ffmpeg) {
        DecodeResult run = decodeWithFfmpeg(*ffmpeg, path, options.stop);
        if (run.ok() && options.receiver) {
            const std::size_t count = run.sampleCount();
            options.receiver->expect(count);
            options.receiver->receive(run.takeSamples());
            return DecodeResult::delivered(count);
        }
        if (run.ok()) return run;
        external = run.error();
    }
    return DecodeResult::failure(builtIn.error() + " | ffmpeg: " + external);
}

} // namespace qmr
