/*
 * Converts each 16-bit chunk to floats in [-1, 1) by dividing by 32768 and appends them; a second
 * expect discards earlier samples and reserves anew.
 */
#include "host/speech/float_samples.h"

#include "host/base/memory_hints.h"

namespace qmr {

void FloatSamples::expect(std::size_t samples) {
    if (!samples_.empty()) std::vector<float>().swap(samples_);
    samples_.reserve(samples);
    adviseLargePages(samples_.data(), samples_.capacity() * sizeof(float));
}

void FloatSamples::receive(Samples chunk) {
    samples_.reserve(samples_.size() + chunk.size());
    for (std::int16_t value : chunk) samples_.push_back(static_cast<float>(value) / 32768.0f);
}

} // namespace qmr
