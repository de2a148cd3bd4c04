// The two per-sample steps around the rate converter: mixing a frame's channels down to one value,
// and quantising a value at full scale ±1 to a signed 16-bit sample.
//
// Both are exact in 32-bit floats: the results must not depend on the compiler, so this code is
// built without floating-point contraction (see CMakeLists.txt).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qmr {

// Clamps to ±1 and scales by 32767, not 32768, so that both directions reach the same magnitude:
// -1.0 becomes -32767. The product is truncated toward zero; a value that is not a number becomes 0.
inline std::int16_t quantise(float value) {
    if (std::isnan(value)) return 0;
    float clamped = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    float scaled = clamped * 32767.0f;
    if (scaled < -32768.0f) scaled = -32768.0f;
    if (scaled > 32767.0f) scaled = 32767.0f;
    return static_cast<std::int16_t>(scaled);
}

// A decoded sample at full scale ±1, as the decoding library's standard conversion gives it.
// 16-bit samples are scaled by 2^-15, a power of two, so the result is exact.
inline float fullScale(float sample) { return sample; }
inline float fullScale(std::int16_t sample) { return static_cast<float>(sample) * (1.0f / 32768.0f); }

// The mean of one interleaved frame: the channels summed in order, starting from -0.0 so that a
// frame of negative zeros stays negative zero, then divided by the channel count. All channels
// weigh the same.
template <class Sample> float mixDown(const Sample *frame, int channels) {
    float sum = -0.0f;
    for (int c = 0; c < channels; ++c) sum += fullScale(frame[c]);
    return sum / static_cast<float>(channels);
}

// The same for frame `index` of planar audio (one array per channel).
template <class Sample> float mixDownPlanar(const Sample *const *planes, int channels, std::size_t index) {
    float sum = -0.0f;
    for (int c = 0; c < channels; ++c) sum += fullScale(planes[c][index]);
    return sum / static_cast<float>(channels);
}

} // namespace qmr
