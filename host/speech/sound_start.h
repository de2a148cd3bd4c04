// Where the sound starts: the language is judged on the first 30 s of sound, not on the quiet that
// leads many recordings in.
#pragma once

#include <cstddef>
#include <span>

namespace qmr {

inline constexpr std::size_t kSpeechRate = 16000;
inline constexpr std::size_t kDetectionSamples = 30 * kSpeechRate;

// The first sample at least as loud as 0.02 of full scale, unless it lies in the last 5 s (too short
// to judge) or there is none: then 0.
std::size_t soundStart(std::span<const float> samples);

} // namespace qmr
