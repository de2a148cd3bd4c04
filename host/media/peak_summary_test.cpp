// The waveform's peaks against a plain reference: every bucket's min and max over tones and silence,
// whatever chunks the samples arrive in, and the reduction of a range to the columns drawn.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "host/media/peak_recorder.h"
#include "host/media/peak_summary.h"

namespace qmr {
namespace {

// One second of silence, a second of a 440 Hz tone at half scale, a second of a full-scale 3 kHz
// tone, a second of silence, and 37 samples more (a short last bucket).
Samples tonesAndSilence() {
    Samples samples(16000, 0);
    for (int i = 0; i < 16000; ++i) samples.push_back(std::int16_t(std::lround(16383.0 * std::sin(2 * M_PI * 440 * i / 16000.0))));
    for (int i = 0; i < 16000; ++i) samples.push_back(std::int16_t(std::lround(32767.0 * std::sin(2 * M_PI * 3000 * i / 16000.0))));
    samples.resize(samples.size() + 16000 + 37, 0);
    samples.back() = -5;
    return samples;
}

Peaks reference(const Samples &samples) {
    Peaks peaks;
    for (std::size_t at = 0; at < samples.size(); at += kPeakBucketSamples) {
        const auto end = samples.begin() + std::min(samples.size(), at + kPeakBucketSamples);
        peaks.push_back({*std::min_element(samples.begin() + at, end), *std::max_element(samples.begin() + at, end)});
    }
    return peaks;
}

TEST(PeakBuilder, GivesEveryBucketsExactMinAndMaxWhateverTheChunks) {
    const Samples samples = tonesAndSilence();
    const Peaks expected = reference(samples);
    ASSERT_EQ(expected.size(), 401u);
    EXPECT_EQ(expected[0], (Peak{0, 0}));
    EXPECT_GT(expected[150].max, 16300);
    EXPECT_EQ(expected.back(), (Peak{-5, 0}));
    for (std::size_t chunk : {std::size_t(1), std::size_t(159), std::size_t(160), std::size_t(161), std::size_t(4096), samples.size()}) {
        PeakBuilder builder;
        for (std::size_t at = 0; at < samples.size(); at += chunk)
            builder.add(std::span(samples).subspan(at, std::min(chunk, samples.size() - at)));
        EXPECT_EQ(builder.finish(), expected) << "chunks of " << chunk;
    }
}

TEST(PeakBuilder, GivesNothingForNoSamples) {
    PeakBuilder builder;
    builder.add({});
    EXPECT_TRUE(builder.finish().empty());
}

TEST(PeakRecorder, PassesTheChunksOnAndCountsOnlyTheLastStage) {
    struct Collect : SampleReceiver {
        Samples all;
        int expects = 0;
        void expect(std::size_t) override { ++expects; }
        void receive(Samples chunk) override { all.insert(all.end(), chunk.begin(), chunk.end()); }
    } next;
    PeakRecorder recorder(&next);
    recorder.expect(10);
    recorder.receive(Samples(200, 7));
    // A fallback stage starts over.
    recorder.expect(10);
    recorder.receive(Samples{1, -2, 3});
    EXPECT_EQ(recorder.finish(), (Peaks{{-2, 3}}));
    EXPECT_EQ(next.all.size(), 203u);
    EXPECT_EQ(next.expects, 2);
}

TEST(PeakColumns, ReducesARangeToColumnsAndLeavesOutsideTheAudioEmpty) {
    const Peaks buckets{{-1, 1}, {-4, 2}, {-2, 8}, {-3, 3}, {0, 0}, {-9, 5}};
    // Two buckets a column.
    EXPECT_EQ(peakColumns(buckets, 0, 6, 3), (Peaks{{-4, 2}, {-3, 8}, {-9, 5}}));
    // Whole file in one column.
    EXPECT_EQ(peakColumns(buckets, 0, 6, 1), (Peaks{{-9, 8}}));
    // Columns narrower than a bucket repeat it.
    EXPECT_EQ(peakColumns(buckets, 2, 3, 4), (Peaks(4, Peak{-2, 8})));
    // Before the start and past the end: nothing there.
    EXPECT_EQ(peakColumns(buckets, -2, 8, 5), (Peaks{{0, 0}, {-4, 2}, {-3, 8}, {-9, 5}, {0, 0}}));
    // A column straddling two buckets takes both.
    EXPECT_EQ(peakColumns(buckets, 0.5, 2.5, 2), (Peaks{{-4, 2}, {-4, 8}}));
    EXPECT_EQ(peakColumns(buckets, 3, 3, 2), (Peaks(2)));
    EXPECT_EQ(peakColumns({}, 0, 10, 2), (Peaks(2)));
}

} // namespace
} // namespace qmr
