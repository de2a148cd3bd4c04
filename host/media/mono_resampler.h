// The rate converter from any source rate to 16000 Hz, one mono value at a time.
//
// Sources at 16000 Hz or above are decimated by a box average over windows of whole input frames;
// slower sources are interpolated linearly. There is no other filtering: the windows and the
// interpolation positions advance by repeated addition of the ratio, which fixes every output
// sample exactly. One converter serves one file and keeps its state across all of its packets.
#pragma once

#include <algorithm>
#include <cstddef>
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
        pushFrames(
            1, [mono](std::size_t) { return mono; }, out);
    }

    // Feeds `frames` consecutive input frames, `monoAt(i)` giving the i-th one's mono value:
    // exactly what `push` does for each in turn, as one tight loop over a decoded block.
    template <class MonoAt> void pushFrames(std::size_t frames, MonoAt monoAt, Samples &out) {
        if (!decimating_) {
            for (std::size_t i = 0; i < frames; ++i, ++frameIndex_) pushInterpolating(monoAt(i), out);
            return;
        }
        // The frame index also runs as a double: it stays far below 2^53, so adding 1.0 keeps it
        // exact, and the comparison with the threshold needs no conversion.
        double index = static_cast<double>(frameIndex_);
        double threshold = nextThreshold_;
        double accumulator = accumulator_;
        std::uint32_t count = count_;
        for (std::size_t i = 0; i < frames; ++i) {
            const float mono = monoAt(i);
            if (index >= threshold) {
                // The frame that reaches a threshold opens the next window rather than closing
                // the current one.
                out.push_back(windowMean(accumulator, count));
                threshold += ratio_;
                accumulator = 0.0;
                count = 1;
            } else {
                ++count;
            }
            accumulator += static_cast<double>(mono);
            index += 1.0;
        }
        frameIndex_ += frames;
        nextThreshold_ = threshold;
        accumulator_ = accumulator;
        count_ = count;
    }

    // Ends the input: a decimating window that holds frames becomes one last sample. The
    // interpolating mode has nothing to flush.
    void finish(Samples &out);

private:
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

    static std::int16_t windowMean(double accumulator, std::uint32_t count) {
        return quantise(static_cast<float>(accumulator / static_cast<double>(std::max<std::uint32_t>(count, 1))));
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
