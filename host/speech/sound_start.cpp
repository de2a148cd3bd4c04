/*
 * Finds the first sample of magnitude 0.02 or more and answers only once 30 s follow it or the
 * sound is complete.
 */
#include "host/speech/sound_start.h"

#include <algorithm>
#include <cmath>

namespace qmr {

namespace {
constexpr float kSoundLevel = 0.02f;
constexpr std::size_t kEndMargin = 5 * kSpeechRate;
} // namespace

std::optional<std::size_t> soundStart(std::span<const float> samples, bool complete) {
    const auto loud = std::ranges::find_if(samples, [](float value) { return std::fabs(value) >= kSoundLevel; });
    if (loud == samples.end()) return complete ? std::optional<std::size_t>(0) : std::nullopt;
    const auto start = static_cast<std::size_t>(loud - samples.begin());
    if (start + kDetectionSamples <= samples.size()) return start;
    if (!complete) return std::nullopt;
    // Example: a complete 60 s sound loud first at 57 s gives 57 + 5 ≥ 60, so the answer is 0.
    return start + kEndMargin >= samples.size() ? 0 : start;
}

} // namespace qmr
