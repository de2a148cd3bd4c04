// Writes a Whisper model in whisper.cpp's file format with the shapes of a published one and random
// weights, for the tests and the benchmarks (no real model can be downloaded there). Its text is
// meaningless but the work it costs is the real model's, and it behaves like a confident model:
// the decoder's position table points each position at the token wanted there, so every 30-s
// window reads as the language token "en", then about a hundred varied text tokens in five
// segments between timestamps, and ends. Random weights alone would make unsure windows, which
// trip the temperature fallback and make timings meaningless.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qmr {

struct SyntheticShape {
    int width;
    int heads;
    int layers;
};

// "tiny", "base" or "small"; nothing for another name.
std::expected<SyntheticShape, std::string> syntheticShape(const std::string &size);

struct SyntheticSchedule {
    // For each decoder position, the token wanted as the next one.
    std::vector<int> next;
    // Tokens one window writes, from its first timestamp to end-of-text.
    int tokensPerWindow;
};

SyntheticSchedule syntheticSchedule();

// Writes the model with q8_0 weights (as the hub's ggml-<size>-q8_0.bin files are).
std::expected<void, std::string> writeSyntheticModel(const std::filesystem::path &file, const SyntheticShape &shape,
                                                     unsigned seed = 1);

} // namespace qmr
