// A compact picture of a decode's loudness for drawing a waveform: the smallest and the largest
// 16 kHz sample of every 10 ms (160 samples), 4 bytes per bucket, about 1.4 MB an hour.
//
// Pure code: no files, no threads. A PeakBuilder is fed on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qmr {

// Samples per bucket: 10 ms at 16 kHz.
inline constexpr std::size_t kPeakBucketSamples = 160;

struct Peak {
    std::int16_t min = 0;
    std::int16_t max = 0;
    friend bool operator==(const Peak &, const Peak &) = default;
};

using Peaks = std::vector<Peak>;

// Gathers buckets from samples given in chunks of any size; the last bucket may be short.
class PeakBuilder {
public:
    void add(std::span<const std::int16_t> samples);
    // The buckets so far, the open one included (when it holds a sample). Leaves the builder empty.
    Peaks finish();
    std::size_t sampleCount() const { return samples_; }

private:
    Peaks peaks_;
    Peak open_{};
    std::size_t filled_ = 0;
    std::size_t samples_ = 0;
};

// The buckets from `firstBucket` to `endBucket` (fractional, endBucket > firstBucket) reduced to
// `columns` equal columns: each column's min and max over the buckets it touches, or a column
// that repeats its bucket when a column is narrower than a bucket. Columns wholly before the
// first or past the last bucket are {0, 0}.
Peaks peakColumns(std::span<const Peak> buckets, double firstBucket, double endBucket, std::size_t columns);

} // namespace qmr
