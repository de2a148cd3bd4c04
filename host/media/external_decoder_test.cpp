// Finding the ffmpeg program and turning its runs into samples or failure texts, with stand-in
// scripts in temporary folders.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/media/external_decoder.h"
#include "host/media/media_test_support.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace qmr::testing;

TEST(SplitPathList, FollowsEachPlatformsRule) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitPathList("/a:/b::/c", PathListStyle::Posix), (V{"/a", "/b", "", "/c"}));
    EXPECT_EQ(splitPathList("", PathListStyle::Posix), V{""});
    EXPECT_EQ(splitPathList(R"(C:\a;"C:\b;c";D:\d)", PathListStyle::Windows), (V{R"(C:\a)", R"(C:\b;c)", R"(D:\d)"}));
    EXPECT_EQ(splitPathList("/a:/b", PathListStyle::Windows), V{"/a:/b"});
}

TEST(FfmpegSearchFolders, PutsPathFirstThenTheUsualFolders) {
    const std::vector<fs::path> fixed{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/snap/bin"};
    EXPECT_EQ(ffmpegSearchFolders(nullptr), fixed);

    std::vector<fs::path> expected{"/first", "/second/bin"};
    expected.insert(expected.end(), fixed.begin(), fixed.end());
    // Empty and relative parts would search the working folder: they are left out.
    EXPECT_EQ(ffmpegSearchFolders("/first::relative/bin:./here:/second/bin"), expected);
}

TEST(FindInFolders, TakesTheFirstRegularFileInFolderOrder) {
    ScratchHome scratch;
    const fs::path early = scratch.path() / "early", late = scratch.path() / "late", dir = scratch.path() / "dir",
                   linked = scratch.path() / "linked", none = scratch.path() / "none";
    for (const auto &folder : {early, late, dir, linked, none}) fs::create_directories(folder);
    writeScript(early / "ffmpeg", "exit 0");
    writeScript(late / "ffmpeg", "exit 0");
    fs::create_directory(dir / "ffmpeg"); // a folder of that name does not count
    fs::create_symlink(late / "ffmpeg", linked / "ffmpeg");

    EXPECT_EQ(findInFolders({none, early, late}, "ffmpeg"), early / "ffmpeg");
    EXPECT_EQ(findInFolders({dir, late, early}, "ffmpeg"), late / "ffmpeg");
    EXPECT_EQ(findInFolders({linked, early}, "ffmpeg"), linked / "ffmpeg");
    EXPECT_EQ(findInFolders({none, dir}, "ffmpeg"), std::nullopt);
    EXPECT_EQ(findInFolders({early}, "ffmpeg.exe"), std::nullopt);
}

TEST(FindFfmpeg, PrefersPathOverTheUsualFoldersAndSearchesAfreshEachTime) {
    ScratchHome scratch;
    const fs::path folder = scratch.path() / "tools";
    fs::create_directories(folder);
    ScopedPath path(folder.string());
    std::optional<fs::path> before = findFfmpeg();
    EXPECT_NE(before, folder / "ffmpeg");

    writeScript(folder / "ffmpeg", "exit 0");
    EXPECT_EQ(findFfmpeg(), folder / "ffmpeg");
}

TEST(FfmpegArguments, AreTheFourteenFixedOnesAroundThePath) {
    const std::vector<std::string> expected{"-nostdin",   "-hide_banner", "-loglevel", "error", "-i",
                                            "/m/a b.mp3", "-vn",          "-ac",       "1",     "-ar",
                                            "16000",      "-f",           "s16le",     "-"};
    EXPECT_EQ(ffmpegArguments("/m/a b.mp3"), expected);
    // A relative name that reads like a URL is still the file of that name.
    EXPECT_EQ(ffmpegArguments("http:clip.mp3")[5], "file:http:clip.mp3");
}

TEST(SamplesFromRun, ReadsPairsOrReportsTheStartOfStandardError) {
    const auto samples = [](const std::string &out) { return samplesFromRun({0, out, "ignored"}); };
    EXPECT_EQ(samples(std::string("\x01\x02\xff\xff\x00\x80", 6)).samples(), (Samples{0x0201, -1, -32768}));
    EXPECT_EQ(samples(std::string("\x01\x02\x03", 3)).samples(), Samples{0x0201}); // odd byte dropped
    ASSERT_TRUE(samples("x").ok());
    EXPECT_TRUE(samples("x").samples().empty());

    std::string longError;
    for (int i = 0; i < 1000; ++i) longError += i % 2 ? "é" : "e";
    const DecodeResult failed = samplesFromRun({1, "\x01\x02", longError});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), longError.substr(0, 450)); // 300 characters, 450 bytes, not trimmed

    EXPECT_EQ(samplesFromRun({0, "", "  no output\n"}).error(), "  no output\n");
    EXPECT_EQ(samplesFromRun({0, "", ""}).error(), "");
    EXPECT_EQ(samplesFromRun({std::nullopt, "\x01\x02", "killed"}).error(), "killed");
    EXPECT_EQ(samplesFromRun({2, "", "bad \xff byte"}).error(), "bad \xEF\xBF\xBD byte");
}

TEST(DecodeWithFfmpeg, PassesTheArgumentsAndDrainsBothStreams) {
    ScratchHome scratch;
    const fs::path script = scratch.path() / "ffmpeg", argsFile = scratch.path() / "args";
    const fs::path zeros = scratch.path() / "zeros";
    writeFile(zeros, std::string(300001, '\0'));
    // Writes more than a pipe holds to both streams, so a reader that drains one at a time stalls;
    // standard input must be empty.
    writeScript(script, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.string() +
                            "'\n"
                            "head -c 300000 '" + zeros.string() + "' >&2\n"
                            "cat '" + zeros.string() + "'\n"
                            "cat");
    DecodeResult result = decodeWithFfmpeg(script, "/media/some file.m4a");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.samples(), Samples(150000, 0));

    std::string expected;
    for (const auto &arg : ffmpegArguments("/media/some file.m4a")) expected += arg + "\n";
    EXPECT_EQ(readFile(argsFile), expected);
}

TEST(DecodeWithFfmpeg, FailsWithTheSystemsTextWhenItCannotStart) {
    ScratchHome scratch;
    EXPECT_EQ(decodeWithFfmpeg(scratch.path() / "absent", "/x.mp3").error(), "No such file or directory (os error 2)");
    writeFile(scratch.path() / "plain", "not a program");
    EXPECT_EQ(decodeWithFfmpeg(scratch.path() / "plain", "/x.mp3").error(), "Permission denied (os error 13)");
}

} // namespace
} // namespace qmr
