#include "host/cloud/save_to_folder.h"

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "host/base/base64.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::readFile;
using testing::writeFile;

TEST(SanitizeFileName, ReplacesForbiddenCharactersAndTrimsUnicodeWhiteSpace) {
    EXPECT_EQ(sanitizeFileName("a/b:c?.txt"), "a b c .txt");
    EXPECT_EQ(sanitizeFileName("a\\*\"<>|x"), "a      x");
    EXPECT_EQ(sanitizeFileName("\xC2\xA0 report\xC2\x85\x07.docx \xE3\x80\x80"), "report  .docx");
    EXPECT_EQ(sanitizeFileName("\x7F\t\n"), "");
    EXPECT_EQ(sanitizeFileName("日本語.srt"), "日本語.srt");
}

class SaveToFolder : public ::testing::Test {
protected:
    testing::ScratchHome home;
    fs::path dir = home.path() / "exports";

    std::string save(const std::string &fileName, const std::string &bytes = "data") {
        auto encoded = encodeBase64(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        auto reply = call("save_to_folder", {{"dir", dir.string()}, {"fileName", fileName}, {"base64", encoded}});
        EXPECT_TRUE(reply.ok()) << reply.message();
        return reply.ok() ? reply.value().get<std::string>() : std::string();
    }
};

TEST_F(SaveToFolder, CreatesTheFolderAndAnswersThePathWritten) {
    std::string written = save("a/b:c?.txt", "hello");
    EXPECT_EQ(written, (dir / "a b c .txt").string());
    EXPECT_EQ(readFile(written), "hello");
}

TEST_F(SaveToFolder, AnEmptyNameBecomesTranscriptThenTranscriptTwo) {
    EXPECT_EQ(save("   "), (dir / "transcript").string());
    EXPECT_EQ(save(""), (dir / "transcript (2)").string());
}

TEST_F(SaveToFolder, TakenNamesIncludingFoldersAreSkipped) {
    fs::create_directories(dir / "x.srt");
    writeFile(dir / "x (2).srt", "old");
    EXPECT_EQ(save("x.srt", "new"), (dir / "x (3).srt").string());
    EXPECT_EQ(readFile(dir / "x (2).srt"), "old");
    EXPECT_EQ(save(".hidden"), (dir / ".hidden").string());
    EXPECT_EQ(save(".hidden"), (dir / ".hidden (2)").string());
    EXPECT_EQ(save("archive.tar.gz"), (dir / "archive.tar.gz").string());
    EXPECT_EQ(save("archive.tar.gz"), (dir / "archive.tar (2).gz").string());
}

// A name that exists only as a dangling link looks free to a test for existence; writing to it
// would create the link's target instead. Exclusive creation treats it as taken.
TEST_F(SaveToFolder, NeverWritesThroughANameThatAppearedBeforeTheWrite) {
    fs::create_directories(dir);
    const fs::path target = home.path() / "outside.txt";
    fs::create_symlink(target, dir / "notes.txt");
    EXPECT_EQ(save("notes.txt", "mine"), (dir / "notes (2).txt").string());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(readFile(dir / "notes (2).txt"), "mine");
}

TEST_F(SaveToFolder, BadBase64CreatesNothing) {
    auto reply = call("save_to_folder", {{"dir", dir.string()}, {"fileName", "a.txt"}, {"base64", "AA*C"}});
    EXPECT_EQ(reply.message(), "Invalid symbol 42, offset 2.");
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(SaveToFolder, AFolderThatCannotBeCreatedGivesTheSystemText) {
    writeFile(home.path() / "plain", "x");
    const fs::path under = home.path() / "plain" / "sub";
    auto reply = call("save_to_folder", {{"dir", under.string()}, {"fileName", "a"}, {"base64", ""}});
    EXPECT_EQ(reply.message(), "Not a directory (os error 20)");
}

// The file-size limit makes the write stop part way, as a full disk would.
TEST_F(SaveToFolder, APartialWriteLeavesNoTruncatedFile) {
    fs::create_directories(dir);
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<std::uint8_t> bytes(5000, 'x');
    auto written = saveToFolder(dir, "big.bin", bytes);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace
} // namespace qmr
