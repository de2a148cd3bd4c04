// The whole decode of one media file to 16 kHz mono 16-bit samples: the built-in stage first, and
// the external FFmpeg program when it fails for any reason, a result without samples included.
//
// Runs on the calling thread (a worker: a long file takes seconds); decodes share no state, so
// several may run at once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "host/media/decode_result.h"
#include "host/media/external_decoder.h"

namespace qmr {

struct DecodeOptions {
    // Receives the built-in stage's progress; nothing is reported while FFmpeg runs.
    ProgressCallback onProgress;
    // Finds the FFmpeg program for the fallback, or none. Replaceable so that a machine without
    // FFmpeg can be staged.
    std::function<std::optional<std::filesystem::path>()> findFfmpeg = qmr::findFfmpeg;
    // Ends the decode with "cancelled" (the application closing); FFmpeg is not tried then.
    std::stop_token stop;
    // When set, the samples go to it as they are produced (the built-in stage's while it decodes,
    // FFmpeg's in one chunk at its end), and the result only counts them.
    SampleReceiver *receiver = nullptr;
};

// The samples, or, when both stages fail, the built-in stage's text, " | ffmpeg: " and the external
// one's ("not installed" when no FFmpeg was found).
DecodeResult decodeFile(const std::string &path, const DecodeOptions &options = {});

} // namespace qmr
