// One media file through the speech engine, in the worker: the file is decoded on a thread of its own
// into a sample stream that the engine reads while the decode goes on, so the job holds a bounded
// part of the sound however long the file is. The waveform's peaks are summarised on the way and
// cached, so that the editor need not decode the file again.
#pragma once

#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "host/speech/speech_engine.h"
#include "host/speech/whisper_pieces.h"

namespace qmr {

// The samples the stream holds at most: two pieces, so that the decoder fills the next piece while
// the engine works on one.
inline constexpr std::size_t kStreamSamples = 2 * kPieceSamples;

struct FileTranscriptionEvents {
    // "decoding" (with the percentage only) until the engine begins to listen, then "transcribing";
    // never back.
    std::function<void(std::string_view stage, const SpeechProgress &progress)> progress;
    std::function<void(const std::string &language)> language;
    std::function<void(const std::vector<SpeechSegment> &segments)> segments;
};

// Fails as the engine does, and with "cannot decode: " and the decoders' reasons for a file that no
// decoder can read.
std::expected<SpeechResult, std::string> transcribeFile(SpeechEngine &engine, const std::string &path,
                                                        const SpeechRequest &request,
                                                        const FileTranscriptionEvents &events, std::stop_token stop);

} // namespace qmr
