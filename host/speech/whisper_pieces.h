// A sound through whisper.cpp in pieces of 20 minutes, each run as soon as its samples have arrived.
// whisper.cpp turns all the samples it is given into a log-mel spectrogram first (half as many bytes
// as the samples themselves), so a 20-hour file in one call would need gigabytes; a piece needs
// about 40 MB. Each piece but the last gives up its final 30 s: the speech there may run on past the
// piece's end, so the next piece starts where the first segment that reaches into them starts, and
// the samples before that are released.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <vector>

#include "host/speech/sample_stream.h"
#include "host/speech/speech_engine.h"

namespace qmr {

inline constexpr std::size_t kPieceSamples = 20 * 60 * 16000;
inline constexpr std::size_t kPieceOverlap = 30 * 16000;

struct PieceOptions {
    std::string language;
    bool translate = false;
    int threads = 1;
    // Token times come from DTW (one moment per token) rather than from the timestamp heuristic.
    bool wordsByDtw = false;
    // Longer than kPieceOverlap, and shorter than the stream's capacity.
    std::size_t pieceSamples = kPieceSamples;
};

// What the pieces' runs did, added up over the pieces.
struct PieceCounts {
    int windows = 0;
    int tokens = 0;
};

// Fails with "cancelled", with the stream's failure, or with whisper.cpp's error.
std::expected<std::vector<SpeechSegment>, std::string> transcribePieces(whisper_context *context,
                                                                        SampleStream &samples,
                                                                        const PieceOptions &options,
                                                                        const SpeechEvents &events,
                                                                        std::stop_token stop,
                                                                        PieceCounts *counts = nullptr);

} // namespace qmr
