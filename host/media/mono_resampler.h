// The rate converter from any source rate to 16000 Hz, one mono value at a time.
//
// Sources at 16000 Hz or above are decimated by a box average over windows of whole input frames;
// slower sources are interpolated linearly. There is no other filtering: the windows and the
// interpolation positions advance by repeated addition of the ratio, which fixes every output
// sample exactly. One converter serves one file and keeps its state across all of its packets.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/media/decode_result.h"
#include "host/media/sample_conversion.h"

namespace qmr {

inline constexpr double kOutputRate = 16000.0;

class MonoResampler {
public:
    // `sourceRate` must be positive; a rate of 0 would never advance the interpolation.
    explicit MonoResampler(double sourceRate);

    // Input frames per output sample.
    double ratio() const { return ratio_; }

    // Feeds the next input frame's mono value; appends the output samples it completes.
    void push(float mono, Samples &out) {
        if (decimating_) pushDecimating(mono, out);
        else pushInterpolating(mono, out);
        ++frameIndex_;
    }

    // Ends the input: a decimating window that holds frames becomes one last sample. The
    // interpolating mode has nothing to flush.
    void finish(Samples &out);

private:
    // The frame that reaches a threshold opens the next window rather than closing the current one.
    void pushDecimating(float mono, Samples &out) {
        if (static_cast<double>(frameIndex_) >= nextThreshold_) {
            out.push_back(windowMean());
            nextThreshold_ += ratio_;
            accumulator_ = 0.0;
            count_ = 1;
        } else {
            ++count_;
        }
        accumulator_ += static_cast<double>(mono);
    }

    void pushInterpolating(float mono, Samples &out) {
        const double index = static_cast<double>(frameIndex_);
        const float previous = frameIndex_ == 0 ? mono : previous_;
        while (index >= position_) {
            const float t = static_cast<float>(std::clamp(position_ - (index - 1.0), 0.0, 1.0));
            out.push_back(quantise(previous + t * (mono - previous)));
            position_ += ratio_;
        }
        previous_ = mono;
    }

    std::int16_t windowMean() const {
        return quantise(static_cast<float>(accumulator_ / static_cast<double>(std::max<std::uint32_t>(count_, 1))));
    }

    double ratio_;
    bool decimating_;
    std::uint64_t frameIndex_ = 0;
    double nextThreshold_;
    double accumulator_ = 0.0;
    std::uint32_t count_ = 0;
    double position_ = 0.0;
    float previous_ = 0.0f;
};

} // namespace qmr
