#include "host/recovery/recovery_commands.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using testing::call;

const char *kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(RecoveryCommands, KeepListAndRemoveOneCopyPerJobInAPrivateFile) {
    testing::ScratchHome home;
    EXPECT_EQ(call("recovery_list").value(), Json::array());
    ASSERT_TRUE(call("recovery_write", {{"id", kId}, {"contents", "first"}}).ok());
    ASSERT_TRUE(call("recovery_write", {{"id", kId}, {"contents", "{\"edited\":\"\xC3\xA9\"}"}}).ok());
    ASSERT_TRUE(call("recovery_write", {{"id", "b"}, {"contents", "other"}}).ok());
    testing::writeFile(home.dataDir() / "recovery" / "notes.txt", "not a copy");

    EXPECT_EQ(call("recovery_list").value(),
              Json::parse(R"([["0f8fad5b-d9cb-469f-a165-70867728950e","{\"edited\":\"é\"}"],["b","other"]])"));
    struct stat st{};
    ::stat((home.dataDir() / "recovery" / (std::string(kId) + ".qmr")).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    ASSERT_TRUE(call("recovery_remove", {{"id", kId}}).ok());
    EXPECT_TRUE(call("recovery_remove", {{"id", kId}}).ok()); // already gone
    removeRecoveryCopies({"b", "../settings"});
    EXPECT_EQ(call("recovery_list").value(), Json::array());
}

TEST(RecoveryCommands, CopiesArriveAlsoAsBytesSentAheadOrAsBase64) {
    testing::ScratchHome home;
    testing::RecordingHost host;
    host.addUpload("t1", Bytes{'{', '"', 0xC3, 0xA9, '"', '}'});
    ASSERT_TRUE(call(host, "recovery_write", {{"id", "a"}, {"upload", "t1"}}).ok());
    ASSERT_TRUE(call(host, "recovery_write", {{"id", "b"}, {"base64", "eyJiIjoxfQ=="}}).ok());
    EXPECT_EQ(call("recovery_list").value(), Json::parse(R"([["a","{\"é\"}"],["b","{\"b\":1}"]])"));

    // A token serves one call: a second write with it fails and keeps the copy there is.
    auto again = call(host, "recovery_write", {{"id", "a"}, {"upload", "t1"}});
    EXPECT_FALSE(again.ok());
    EXPECT_FALSE(call(host, "recovery_write", {{"id", "a"}}).ok());
    EXPECT_EQ(call("recovery_list").value()[0][1], "{\"é\"}");
}

TEST(RecoveryCommands, IdsThatCouldNameAnotherPathAreRefused) {
    testing::ScratchHome home;
    fs::create_directories(home.dataDir());
    testing::writeFile(home.dataDir() / "settings.json", "{}");
    for (const char *id : {"", "../settings", "a/b", "a.b", "..", "with space"}) {
        Reply write = call("recovery_write", {{"id", id}, {"contents", "x"}});
        EXPECT_FALSE(write.ok()) << id;
        EXPECT_FALSE(call("recovery_remove", {{"id", id}}).ok()) << id;
    }
    EXPECT_EQ(testing::readFile(home.dataDir() / "settings.json"), "{}");
    EXPECT_FALSE(isRecoveryId(std::string(65, 'a')));
}

} // namespace
} // namespace qmr
