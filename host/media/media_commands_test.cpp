// The decoding commands through the real command table: raw little-endian bytes, progress events,
// concurrent decodes and the ffmpeg search.
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "host/media/ffmpeg_decoder.h"
#include "host/media/media_commands.h"
#include "host/media/media_test_support.h"
#include "host/media/sample_conversion.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace qmr::testing;

TEST(DecodeAudioCommand, AnswersRawLittleEndianSamplesAndReportsProgress) {
    ScratchHome scratch;
    const fs::path path = scratch.path() / "clip.wav";
    writeFloatWav(path, 16000, 1, {0.5f, -1.0f, 0.0f});

    RecordingHost host;
    Reply reply = call(host, "decode_audio", {{"path", path.string()}});
    ASSERT_TRUE(reply.ok()) << reply.message();
    ASSERT_EQ(reply.kind(), Reply::Kind::Bytes);
    EXPECT_EQ(reply.data(), (Bytes{0xFF, 0x3F, 0x01, 0x80, 0x00, 0x00})); // 16383, -32767, 0

    const auto events = host.events();
    ASSERT_FALSE(events.empty());
    for (const auto &[name, payload] : events) {
        EXPECT_EQ(name, "qmr://decode-progress");
        EXPECT_EQ(payload.dump(), Json({{"path", path.string()}, {"pct", payload["pct"]}}).dump()); // key order
    }
    EXPECT_EQ(events.back().second["pct"], 100.0);
}

TEST(DecodeAudioCommand, AnswersTwoSimultaneousDecodesWithTheirOwnSamples) {
    ScratchHome scratch;
    const fs::path first = scratch.path() / "first.flac", second = scratch.path() / "second.wav";
    makeTone(first, 44100, 2, {"-c:a", "flac"});
    writeFloatWav(second, 8000, 1, {0.25f, 0.75f});

    RecordingHost host;
    auto one = std::async(std::launch::async, [&] { return call(host, "decode_audio", {{"path", first.string()}}); });
    auto two = std::async(std::launch::async, [&] { return call(host, "decode_audio", {{"path", second.string()}}); });
    Reply a = one.get(), b = two.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.data().size(), 32000u);
    const std::int16_t q25 = quantise(0.25f), q50 = quantise(0.5f), q75 = quantise(0.75f);
    Bytes expected;
    for (std::int16_t s : {q25, q50, q75}) {
        expected.push_back(static_cast<std::uint8_t>(s & 0xFF));
        expected.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    EXPECT_EQ(b.data(), expected);

    // Each decode's events carry its own path and rise on their own.
    for (const fs::path &path : {first, second}) {
        double last = -1;
        for (const auto &[name, payload] : host.events()) {
            if (payload["path"] != path.string()) continue;
            EXPECT_GE(payload["pct"].get<double>(), last);
            last = payload["pct"].get<double>();
        }
        EXPECT_EQ(last, 100.0) << path;
    }
}

TEST(DecodeAudioCommand, FailsWithBothStagesTexts) {
    ScratchHome scratch;
    const fs::path text = scratch.path() / "readme.mp3";
    writeFile(text, "hello");
    ScriptedFfmpeg ffmpeg(scratch.path() / "tools", "echo \"$6: could not open\" >&2; exit 1");

    Reply reply = call("decode_audio", {{"path", text.string()}});
    const std::string builtIn = decodeFileBuiltIn(text.string(), {}).error();
    EXPECT_EQ(reply.message(), builtIn + " | ffmpeg: " + text.string() + ": could not open\n");
    EXPECT_NE(call("decode_audio", Json::object()).message().find("path"), std::string::npos);
}

TEST(FfmpegPathCommand, AnswersTheProgramFoundFirst) {
    ScratchHome scratch;
    const fs::path early = scratch.path() / "early", late = scratch.path() / "late";
    fs::create_directories(early / "ffmpeg"); // a folder, skipped
    fs::create_directories(late);
    writeScript(late / "ffmpeg", "exit 0");
    ScopedPath path(early.string() + ":" + late.string());
    EXPECT_EQ(call("ffmpeg_path").value(), Json((late / "ffmpeg").string()));
}

TEST(FfmpegPathCommand, FallsBackToTheUsualFolders) {
    ScratchHome scratch;
    ScopedPath path(scratch.path().string());
    const Json found = call("ffmpeg_path").value();
    if (fs::is_regular_file("/usr/bin/ffmpeg") && !fs::exists("/usr/local/bin/ffmpeg") &&
        !fs::exists("/opt/homebrew/bin/ffmpeg"))
        EXPECT_EQ(found, Json("/usr/bin/ffmpeg"));
    else
        EXPECT_TRUE(found.is_null() || found.is_string());
}

} // namespace
} // namespace qmr
