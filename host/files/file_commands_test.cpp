/*
 * Tests the file commands end to end through `call`. Each FileCommands test gets a fresh scratch
 * home folder, and the files on disk are checked with readFile. The cases pin exact bytes on round
 * trips, the system's error text, which argument fails first, that a failed call leaves no file,
 * the refusal of paths holding NUL, and the names of the atomic write's temporary files. A second
 * group checks lossy UTF-8 decoding.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/base/atomic_write.h"
#include "host/base/text_utils.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::readFile;
using testing::writeFile;

class FileCommands : public ::testing::Test {
protected:
    testing::ScratchHome home;
    fs::path at(const char *name) const { return home.path() / name; }
};

TEST_F(FileCommands, TextRoundTripsByteForByteAndKeepsAByteOrderMark) {
    std::string text = "\xEF\xBB\xBF" "caf\xC3\xA9\r\nline\n";
    // The text starts with a byte order mark and uses CRLF, and both must survive the write and
    // the read unchanged.
    ASSERT_TRUE(call("write_text_file", {{"path", at("a.txt")}, {"contents", text}}).ok());
    EXPECT_EQ(readFile(at("a.txt")), text);
    EXPECT_EQ(call("read_text_file", {{"path", at("a.txt")}}).value(), text);
}

TEST_F(FileCommands, TextReadRejectsInvalidUtf8) {
    writeFile(at("bad.txt"), "ok\xC3\x28");
    // The read fails instead of replacing the bad sequence, and the message is the decoder's exact
    // text.
    EXPECT_EQ(call("read_text_file", {{"path", at("bad.txt")}}).message(), "stream did not contain valid UTF-8");
}

TEST_F(FileCommands, BinaryReadOfAnEmptyFileIsAnEmptyBody) {
    writeFile(at("empty.bin"), "");
    auto reply = call("read_binary_file", {{"path", at("empty.bin")}});
    // An empty file still answers with the Bytes kind, not with null or an error.
    ASSERT_EQ(reply.kind(), Reply::Kind::Bytes);
    EXPECT_TRUE(reply.data().empty());
}

TEST_F(FileCommands, BinaryWriteDecodesFirstAndWritesNothingOnBadBase64) {
    ASSERT_TRUE(call("write_binary_file", {{"path", at("b.bin")}, {"base64", "AAEC/w=="}}).ok());
    // The payload is decoded before writing, so the file holds the decoded bytes rather than the
    // Base64 text.
    EXPECT_EQ(readFile(at("b.bin")), std::string("\x00\x01\x02\xFF", 4));
    auto bad = call("write_binary_file", {{"path", at("c.bin")}, {"base64", "AA*C"}});
    // The message comes from the Base64 decoder and names a symbol and an offset, and c.bin is
    // never created.
    EXPECT_EQ(bad.message(), "Invalid symbol 42, offset 2.");
    EXPECT_FALSE(fs::exists(at("c.bin")));
}

TEST_F(FileCommands, BinaryWriteTakesBytesSentAheadOnceAndStillNeedsSomeBytes) {
    testing::RecordingHost host;
    host.addUpload("t1", Bytes{0, 1, 2, 255});
    // The host holds bytes under token t1, and this first write takes them.
    ASSERT_TRUE(call(host, "write_binary_file", {{"path", at("u.bin")}, {"upload", "t1"}}).ok());
    EXPECT_EQ(readFile(at("u.bin")), std::string("\x00\x01\x02\xFF", 4));

    // Using the same token again finds nothing, because takeUpload hands the bytes over only once.
    auto again = call(host, "write_binary_file", {{"path", at("v.bin")}, {"upload", "t1"}});
    EXPECT_EQ(again.message(), "no uploaded bytes under this token: each upload serves one command");
    EXPECT_FALSE(fs::exists(at("v.bin")));
    auto neither = call(host, "write_binary_file", {{"path", at("v.bin")}});
    // With neither key present, the error asks for base64, which is required whenever no upload
    // token is given.
    EXPECT_NE(neither.message().find("missing required key base64"), std::string::npos) << neither.message();
    auto mistyped = call(host, "write_binary_file", {{"path", at("v.bin")}, {"upload", 7}});
    // An `upload` value that is not a string is an argument error on `upload` itself; the command
    // does not fall back to base64.
    EXPECT_NE(mistyped.message().find("invalid args `upload`"), std::string::npos) << mistyped.message();
    EXPECT_FALSE(fs::exists(at("v.bin")));
}

TEST_F(FileCommands, MissingFilesFailWithTheSystemText) {
    auto size = call("file_size", {{"path", at("missing")}});
    EXPECT_EQ(size.message(), "No such file or directory (os error 2)");
    EXPECT_EQ(call("dir_exists", {{"path", at("missing")}}).value(), false);
    // Writing into a folder that does not exist fails with the same system text, and the folder is
    // not created.
    auto write = call("write_text_file", {{"path", at("nope/x.txt")}, {"contents", "x"}});
    EXPECT_EQ(write.message(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(at("nope")));
}

TEST_F(FileCommands, SizeAndFolderTests) {
    writeFile(at("five"), "12345");
    EXPECT_EQ(call("file_size", {{"path", at("five")}}).value(), 5);
    // A regular file is not a folder, and dir_exists answers false rather than failing.
    EXPECT_EQ(call("dir_exists", {{"path", at("five")}}).value(), false);
    EXPECT_EQ(call("dir_exists", {{"path", home.path()}}).value(), true);
}

// The system reads a path up to its first NUL: "secret\0.txt" would reach "secret". Every command
// that takes a path refuses such a path instead; the folder test simply answers false.
TEST_F(FileCommands, PathsHoldingANulCharacterAreRefusedNotCut) {
    // Each case puts the NUL in the argument its command treats as a path. For save_to_folder that
    // argument is fileName.
    writeFile(at("secret"), "keys");
    const std::string cut = at("secret").string() + std::string(1, '\0') + ".txt";
    struct Case {
        const char *command;
        Json args;
    } cases[] = {
        {"read_text_file", {{"path", cut}}},
        {"read_binary_file", {{"path", cut}}},
        {"write_text_file", {{"path", cut}, {"contents", "x"}}},
        {"write_binary_file", {{"path", cut}, {"base64", "eA=="}}},
        {"file_size", {{"path", cut}}},
        {"allow_asset", {{"path", cut}}},
        {"decode_audio", {{"path", cut}}},
        {"save_to_folder", {{"dir", home.path().string()}, {"fileName", std::string("a\0b.txt", 7)}, {"base64", "eA=="}}},
        {"http_upload_file", {{"method", "POST"}, {"url", "http://127.0.0.1:1/"}, {"headers", Json::array()}, {"path", cut}}},
    };
    for (const auto &c : cases) {
        Reply reply = call(c.command, c.args);
        ASSERT_FALSE(reply.ok()) << c.command;
        EXPECT_NE(reply.message().find("NUL character"), std::string::npos) << c.command << ": " << reply.message();
    }
    EXPECT_EQ(call("dir_exists", {{"path", home.path().string() + std::string(1, '\0') + "x"}}).value(), false);
    // After every case, the file that the cut path would reach still holds its original contents.
    EXPECT_EQ(readFile(at("secret")), "keys");
}

TEST_F(FileCommands, AllowAssetHandsThePathToTheShell) {
    testing::RecordingHost host;
    EXPECT_TRUE(call(host, "allow_asset", {{"path", "/media/a.mp3"}}).value().is_null());
    // The command passes the path on as given, and what the asset protocol serves is left to the
    // host.
    EXPECT_EQ(host.allowed(), std::vector<fs::path>{"/media/a.mp3"});
}

TEST_F(FileCommands, AtomicWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    writeFile(at("notes"), "old");
    ASSERT_TRUE(writeAtomic(at("notes"), "new"));
    EXPECT_EQ(readFile(at("notes")), "new");
    std::vector<fs::path> left;
    for (auto &e : fs::directory_iterator(home.path())) left.push_back(e.path().filename());
    // Only the target is left in the folder, so no temporary sibling remains.
    EXPECT_EQ(left, std::vector<fs::path>{"notes"});
}

TEST_F(FileCommands, TemporarySiblingsKeepTheExtensionAndNeverCollide) {
    auto a = temporarySibling("/d/settings.json").filename().string();
    auto b = temporarySibling("/d/settings.json").filename().string();
    EXPECT_TRUE(a.starts_with("settings.json.") && a.ends_with(".tmp")) << a;
    // Two calls for the same target give different names.
    EXPECT_NE(a, b);
    // A name without an extension, or one that is only a leading dot, is followed directly by two
    // dots.
    EXPECT_TRUE(temporarySibling("/d/notes").filename().string().starts_with("notes.."));
    EXPECT_TRUE(temporarySibling("/d/.hidden").filename().string().starts_with(".hidden.."));
}

} // namespace
} // namespace qmr

namespace qmr {
namespace {

TEST(TextUtils, LossyDecodingReplacesEachBrokenSequenceOnce) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ok", "ok"},
        {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},               // a cut-off 3-byte character: one mark
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                     // cut off at the end
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // two bytes that start nothing: two marks
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is three broken bytes
        {"\xC3\xA9", "\xC3\xA9"},
    };
    // Each case is compared byte for byte, so the number of replacement marks matters, not only
    // whether there are any.
    for (const auto &c : cases) EXPECT_EQ(lossyUtf8(c.in), c.out);
}

} // namespace
} // namespace qmr
