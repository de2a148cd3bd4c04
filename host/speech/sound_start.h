// Where the sound starts: the language is judged on the first 30 s of sound, not on the quiet that
// leads many recordings in. Decided on a sound that is still arriving, as soon as it can be.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace qmr {

inline constexpr std::size_t kSpeechRate = 16000;
inline constexpr std::size_t kDetectionSamples = 30 * kSpeechRate;

// The first sample at least as loud as 0.02 of full scale, unless it lies in the last 5 s (too short
// to judge) or there is none: then 0. `samples` are the ones that have arrived; `complete` says that no
// more will (or that no more can be waited for). Nothing while the answer needs more samples: until
// 30 s have arrived after the first loud sample, or the sound is complete.
std::optional<std::size_t> soundStart(std::span<const float> samples, bool complete);

} // namespace qmr
