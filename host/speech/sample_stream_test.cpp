/*
 * Drives the stream from both sides: a producer thread against a consumer loop, a fallback stage
 * that repeats the sound, and failure and cancel waking blocked calls.
 */
#include "host/speech/sample_stream.h"

#include <thread>

#include <gtest/gtest.h>

namespace qmr {
namespace {

// Each 100-sample chunk holds its own chunk number, so sample i must read i / 100 after the
// stream's scaling.
float expectedValue(std::size_t index) { return static_cast<float>(index / 100) / 32768.0f; }

TEST(SampleStream, HandsOverSamplesAsTheyArriveAndHoldsNoMoreThanItsCapacity) {
    SampleStream stream(1000);
    std::jthread decoder([&] {
        stream.expect(5000);
        for (std::int16_t chunk = 0; chunk < 50; ++chunk) stream.receive(Samples(100, chunk));
        stream.finish();
    });
    std::size_t start = 0;
    for (;;) {
        const std::size_t arrived = stream.waitFor(start + 300);
        ASSERT_LE(arrived - start, 1000u);
        EXPECT_EQ(stream.estimatedLength(), 5000u);
        // Everything was released just before, so the buffer is not full; nothing new can only
        // mean the stream has ended.
        if (arrived == start) break;
        const float *samples = stream.data(start);
        for (std::size_t i = start; i < arrived; ++i) ASSERT_EQ(samples[i - start], expectedValue(i)) << i;
        start = arrived;
        stream.release(start);
    }
    EXPECT_TRUE(stream.ended());
    EXPECT_FALSE(stream.failure());
    EXPECT_EQ(start, 5000u);
}

TEST(SampleStream, ALaterDecodeStageGoesOnWhereTheEarlierOneStopped) {
    SampleStream stream(100);
    stream.expect(5);
    stream.receive(Samples{1, 2, 3});
    // The fallback decoder delivers the whole sound again.
    stream.expect(5);
    stream.receive(Samples{1, 2});
    stream.receive(Samples{3, 4, 5});
    stream.finish();
    // The second stage's 1, 2, 3 are skipped as repeats, so 4 and 5 follow the first stage's 1, 2,
    // 3, giving 5.
    ASSERT_EQ(stream.waitFor(10), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(stream.data(0)[i], static_cast<float>(i + 1) / 32768.0f);
}

TEST(SampleStream, FailureAndCancelWakeBothSides) {
    SampleStream failing(10);
    std::jthread decoder([&] {
        failing.receive(Samples(4, 1));
        failing.fail("cannot decode: broken");
    });
    // Only 4 of 10 places are filled, so the wait ends on the failure, not on a full buffer.
    EXPECT_EQ(failing.waitFor(100), 4u);
    decoder.join();
    EXPECT_EQ(failing.failure(), "cannot decode: broken");

    // A decoder waiting for room, and a reader waiting for more, both return on a cancel.
    SampleStream full(10);
    std::jthread blocked([&] { full.receive(Samples(25, 1)); });
    // Twenty-five samples overflow a capacity of 10, leaving the producer blocked inside receive.
    EXPECT_EQ(full.waitFor(11), 10u) << "a full stream answers at once";
    std::jthread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        full.cancel();
    });
    // The join can only return because the cancel woke the blocked receive.
    blocked.join();
    EXPECT_TRUE(full.ended());
}

} // namespace
} // namespace qmr
