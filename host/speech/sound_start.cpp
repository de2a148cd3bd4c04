#include "host/speech/sound_start.h"

#include <cmath>

namespace qmr {

namespace {
constexpr float kSoundLevel = 0.02f;
constexpr std::size_t kEndMargin = 5 * kSpeechRate;
} // namespace

std::size_t soundStart(std::span<const float> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) >= kSoundLevel) return i + kEndMargin >= samples.size() ? 0 : i;
    }
    return 0;
}

} // namespace qmr
