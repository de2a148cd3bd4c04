/*
 * Builds buckets incrementally. add takes whole 160-sample buckets straight from the chunk when no
 * bucket is open. Otherwise it carries a partial bucket in open_ and filled_ across calls, so the
 * result does not depend on chunk boundaries. finish flushes a nonempty open bucket and resets the
 * builder for the next stage. peakColumns maps a fractional bucket range onto columns, each
 * covering every bucket it overlaps.
 */
#include "host/media/peak_summary.h"

#include <algorithm>
#include <cmath>

namespace qmr {

namespace {

// A whole bucket: a loop of a fixed count, which the compiler turns into vector code.
Peak wholeBucket(const std::int16_t *samples) {
    std::int16_t low = samples[0], high = samples[0];
    for (std::size_t i = 0; i < kPeakBucketSamples; ++i) {
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
    return {low, high};
}

} // namespace

void PeakBuilder::add(std::span<const std::int16_t> samples) {
    samples_ += samples.size();
    std::size_t at = 0;
    while (at < samples.size()) {
        // Only at a bucket boundary with a full bucket left. With 100 filled, a 161-sample chunk
        // takes 60 below to close that bucket, then opens a new one with the last 101.
        if (filled_ == 0 && samples.size() - at >= kPeakBucketSamples) {
            peaks_.push_back(wholeBucket(samples.data() + at));
            at += kPeakBucketSamples;
            continue;
        }
        // The rest of a bucket a chunk began, or the start of one it ends in.
        const std::size_t take = std::min(kPeakBucketSamples - filled_, samples.size() - at);
        // A new bucket starts from its own first sample, since open_ still holds the last closed
        // bucket.
        std::int16_t low = filled_ == 0 ? samples[at] : open_.min;
        std::int16_t high = filled_ == 0 ? samples[at] : open_.max;
        for (std::size_t i = at; i < at + take; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        open_ = {low, high};
        filled_ += take;
        at += take;
        if (filled_ == kPeakBucketSamples) {
            peaks_.push_back(open_);
            filled_ = 0;
        }
    }
}

Peaks PeakBuilder::finish() {
    if (filled_ > 0) peaks_.push_back(open_);
    filled_ = 0;
    samples_ = 0;
    Peaks done = std::move(peaks_);
    peaks_ = {};
    return done;
}

Peaks peakColumns(std::span<const Peak> buckets, double firstBucket, double endBucket, std::size_t columns) {
    Peaks out(columns);
    if (columns == 0 || !(endBucket > firstBucket)) return out;
    const double perColumn = (endBucket - firstBucket) / static_cast<double>(columns);
    const auto count = static_cast<double>(buckets.size());
    for (std::size_t column = 0; column < columns; ++column) {
        const double from = firstBucket + perColumn * static_cast<double>(column);
        const double to = from + perColumn;
        // Columns wholly outside the buckets keep their {0, 0}.
        if (to <= 0.0 || from >= count) continue;
        // Every bucket the column overlaps; a column inside one bucket takes that bucket.
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(from)));
        // At least one bucket is taken. From 2 to 2.25 gives the range 2 to 3, which is just
        // bucket 2; from 0.5 to 1.5 gives 0 to 2. The end is clamped to the bucket count.
        const auto end = static_cast<std::size_t>(std::min(count, std::max(std::ceil(to), std::floor(from) + 1.0)));
        Peak peak = buckets[first];
        for (std::size_t i = first + 1; i < end; ++i) {
            peak.min = std::min(peak.min, buckets[i].min);
            peak.max = std::max(peak.max, buckets[i].max);
        }
        out[column] = peak;
    }
    return out;
}

} // namespace qmr
