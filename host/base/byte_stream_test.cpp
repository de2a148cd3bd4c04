// The stream between a command that writes and the byte channel that reads: order, the two ends,
// and a reader that goes away.
#include <gtest/gtest.h>

#include "host/base/byte_stream.h"

namespace qmr {
namespace {

TEST(ByteStream, HandsOverChunksInOrderAndThenEndsCleanly) {
    ByteStream stream;
    int ready = 0;
    stream.setOnReady([&ready] { ++ready; });
    stream.write(Bytes{1, 2});
    stream.write(Bytes{});
    stream.write(Bytes{3});
    stream.finish();
    stream.write(Bytes{4}); // after the end: dropped
    EXPECT_EQ(ready, 3);
    EXPECT_EQ(stream.state(), ByteStream::State::Finished);
    EXPECT_EQ(*stream.take(), (Bytes{1, 2}));
    EXPECT_EQ(*stream.take(), (Bytes{3}));
    EXPECT_FALSE(stream.take());
}

TEST(ByteStream, AFailedStreamDropsWhatWasNotReadAndStaysFailed) {
    ByteStream stream;
    stream.write(Bytes{1});
    stream.fail();
    stream.finish();
    EXPECT_EQ(stream.state(), ByteStream::State::Failed);
    EXPECT_FALSE(stream.take());
}

TEST(ByteStream, AReaderThatGoesAwayAsksTheWriterToStop) {
    ByteStream stream;
    std::stop_token stop = stream.stopToken();
    stream.write(Bytes{1});
    stream.cancel();
    EXPECT_TRUE(stop.stop_requested());
    stream.write(Bytes{2});
    EXPECT_FALSE(stream.take());
    stream.setOnReady({});
}

} // namespace
} // namespace qmr
