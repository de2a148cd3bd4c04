// `decode_audio` into a byte stream: the page reads the samples while the decode runs. The bytes
// are those of the whole answer behind an announced length; a cancel, from the page or from the
// application closing, stops the decode and cuts the stream.
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "host/base/byte_stream.h"
#include "host/media/media_test_support.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace qmr::testing;

// Everything the stream holds, in order.
Bytes drain(ByteStream &stream) {
    Bytes out;
    while (std::optional<RawBytes> chunk = stream.take()) out.insert(out.end(), chunk->data(), chunk->data() + chunk->size());
    return out;
}

std::uint64_t announcedRoom(const Bytes &bytes) {
    std::uint64_t room = 0;
    for (int i = 7; i >= 0; --i) room = (room << 8) | bytes.at(static_cast<std::size_t>(i));
    return room;
}

// A 44.1 kHz stereo tone: a minute gives several chunks of output; ten minutes take long enough
// to decode that a cancel lands part-way.
fs::path toneFile(const ScratchHome &scratch, int seconds) {
    const fs::path path = scratch.path() / "tone.flac";
    runFfmpeg({"-f", "lavfi", "-i", fmt::format("sine=frequency=440:sample_rate=44100:duration={}", seconds), "-ac", "2", "-c:a", "flac",
               path.string()});
    return path;
}

TEST(StreamedDecode, WritesTheWholeAnswersBytesBehindTheRoomToMakeWhileDecoding) {
    ScratchHome scratch;
    const fs::path path = toneFile(scratch, 60);
    RecordingHost host;
    auto stream = std::make_shared<ByteStream>();
    int readyCalls = 0;
    stream->setOnReady([&readyCalls] { ++readyCalls; });
    host.addStream("t1", stream);

    Reply streamed = call(host, "decode_audio", {{"path", path.string()}, {"stream", "t1"}});
    Reply whole = call("decode_audio", {{"path", path.string()}});
    ASSERT_TRUE(streamed.ok()) << streamed.message();
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(stream->state(), ByteStream::State::Finished);
    EXPECT_GE(readyCalls, 5); // the room, four chunks of samples, the end

    const Bytes bytes = drain(*stream);
    ASSERT_GT(bytes.size(), 8u);
    const Bytes samples(bytes.begin() + 8, bytes.end());
    EXPECT_EQ(whole.data(), samples);
    EXPECT_EQ(streamed.value(), Json(samples.size() / 2));
    // Room for the declared length and some codec padding.
    EXPECT_GE(announcedRoom(bytes), samples.size() / 2);
    EXPECT_LT(announcedRoom(bytes), samples.size() / 2 + 32000);
    EXPECT_EQ(host.events().back().second["pct"], 100.0);
    // A token serves one call.
    EXPECT_EQ(call(host, "decode_audio", {{"path", path.string()}, {"stream", "t1"}}).message(), "no such stream");
}

// A decode of ten minutes started into the stream `token`, once its first chunk has arrived: the
// moment to stop it part-way.
struct DecodeUnderWay {
    std::shared_ptr<ByteStream> stream = std::make_shared<ByteStream>();
    std::future<Reply> reply;

    DecodeUnderWay(RecordingHost &host, const fs::path &path, const std::string &token) {
        std::promise<void> firstChunk;
        bool signalled = false;
        // Called under the stream's lock; the stop comes from another thread, as the channel's would.
        stream->setOnReady([&] {
            if (!signalled) firstChunk.set_value();
            signalled = true;
        });
        host.addStream(token, stream);
        reply = std::async(std::launch::async, [&host, path, token] {
            return call(host, "decode_audio", {{"path", path.string()}, {"stream", token}});
        });
        firstChunk.get_future().wait();
        stream->setOnReady([] {});
    }
};

TEST(StreamedDecode, AReaderThatGoesAwayStopsTheDecodeAndTheStreamIsCut) {
    ScratchHome scratch;
    const fs::path path = toneFile(scratch, 600);
    RecordingHost host;
    DecodeUnderWay decode(host, path, "t2");
    decode.stream->cancel();
    Reply answer = decode.reply.get();
    EXPECT_EQ(answer.message(), "cancelled");
    EXPECT_EQ(decode.stream->state(), ByteStream::State::Failed);
    EXPECT_LT(drain(*decode.stream).size(), 8u + 600 * 32000);
}

TEST(StreamedDecode, ClosingTheApplicationPartWayFailsTheDecodeAndCutsTheStream) {
    ScratchHome scratch;
    const fs::path path = toneFile(scratch, 600);
    RecordingHost host;
    DecodeUnderWay decode(host, path, "t3");
    host.requestStop();
    EXPECT_EQ(decode.reply.get().message(), "cancelled");
    EXPECT_EQ(decode.stream->state(), ByteStream::State::Failed);
    EXPECT_TRUE(drain(*decode.stream).empty()); // a cut stream drops what was not sent
}

TEST(StreamedDecode, AFileNoStageReadsFailsWithBothTextsAndAnnouncesNothing) {
    ScratchHome scratch;
    const fs::path text = scratch.path() / "notes.mp3";
    writeFile(text, "hello");
    ScopedPath noTools(scratch.path().string());
    RecordingHost host;
    auto stream = std::make_shared<ByteStream>();
    host.addStream("t4", stream);

    Reply answer = call(host, "decode_audio", {{"path", text.string()}, {"stream", "t4"}});
    EXPECT_FALSE(answer.ok());
    EXPECT_NE(answer.message().find(" | ffmpeg: "), std::string::npos);
    EXPECT_EQ(stream->state(), ByteStream::State::Failed);
    EXPECT_TRUE(drain(*stream).empty());
}

TEST(StreamedDecode, TheFallbacksSamplesArriveInOneChunkBehindTheirExactCount) {
    ScratchHome scratch;
    const fs::path odd = scratch.path() / "odd.xyz";
    writeFile(odd, "not audio");
    // Four bytes of output: the samples 1 and -2.
    ScriptedFfmpeg ffmpeg(scratch.path() / "tools", "printf '\\001\\000\\376\\377'");
    RecordingHost host;
    auto stream = std::make_shared<ByteStream>();
    host.addStream("t5", stream);

    Reply answer = call(host, "decode_audio", {{"path", odd.string()}, {"stream", "t5"}});
    ASSERT_TRUE(answer.ok()) << answer.message();
    EXPECT_EQ(answer.value(), Json(2));
    EXPECT_EQ(drain(*stream), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0xFE, 0xFF}));
}

} // namespace
} // namespace qmr
