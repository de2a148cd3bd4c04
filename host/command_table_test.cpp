/*
 * Tests the command table in two ways: through the full table from buildCommandTable, and through
 * small tables built inside a test. The `call` helper runs one command and returns its Reply, and
 * a RecordingHost can be passed in to capture what the command asks of the host. The tests pin the
 * exact set of names, the refusal of a duplicate, case-sensitive lookup, how argument errors are
 * worded and in what order, the compact encoding of answers, and that task commands wait for the
 * spawner and answer once each.
 */
#include "host/command_table.h"

#include <gtest/gtest.h>

#include "host/commands.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

using testing::call;

// The expected list is in byte order, so this test pins both the set of names and the order in
// which names() lists them.
TEST(CommandTable, HoldsExactlyTheThirtySevenCommands) {
    auto names = buildCommandTable().names();
    std::vector<std::string> expected = {
        "allow_asset",      "audio_peaks",    "cli_exit",       "cli_request",      "cli_write",      "cloud_folders",
        "decode_audio",     "dir_exists",     "ffmpeg_path",      "file_size",      "http_binary",
        "http_request",     "http_upload_file", "locale_install", "locale_remove",  "locales_dir",
        "model_fetch",      "model_set_aside", "models_clear",  "models_size",      "read_binary_file", "read_text_file",
        "recovery_list",    "recovery_remove", "recovery_write",
        "save_to_folder",   "selftest_exit",  "selftest_input",   "settings_read",  "settings_write",
        "speech_release",   "take_open_paths", "transcribe_local", "transcribe_local_cancel", "user_locales",
        "write_binary_file", "write_text_file"};
    EXPECT_EQ(names, expected);
}

TEST(CommandTable, RefusesADuplicateName) {
    CommandTable table;
    auto body = [](const CommandArgs &, HostServices &) { return Reply::null(); };
    table.add({"x", RunMode::Inline, body});
    // The second add differs only in run mode and still throws, so the name alone decides what
    // counts as a duplicate.
    EXPECT_THROW(table.add({"x", RunMode::Task, body}), std::logic_error);
}

TEST(CommandTable, NamesAreCaseSensitive) {
    auto reply = call("Read_Text_File", {{"path", "/x"}});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), "command Read_Text_File not found");
}

TEST(CommandTable, ArgumentErrorsNameTheKeyAndTheCommand) {
    testing::ScratchHome home;
    auto target = home.path() / "out.txt";
    // There are two cases: `contents` missing, and `contents` present as the number 5. `path` is
    // read and accepted first, so both failures come from `contents`.
    for (Json args : {Json{{"path", target.string()}}, Json{{"path", target.string()}, {"contents", 5}}}) {
        auto reply = call("write_text_file", args);
        ASSERT_FALSE(reply.ok());
        EXPECT_NE(reply.message().find("`contents`"), std::string::npos) << reply.message();
        EXPECT_NE(reply.message().find("write_text_file"), std::string::npos) << reply.message();
    }
    // The file is never created, because the argument error ends the call before the write.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(CommandTable, TheFirstBadArgumentEndsTheCall) {
    // `path` has the wrong type and `contents` is missing, but only `path` is reported because
    // reading stops at the first bad argument.
    auto reply = call("write_text_file", {{"path", 1}});
    ASSERT_FALSE(reply.ok());
    EXPECT_NE(reply.message().find("`path`"), std::string::npos);
    EXPECT_EQ(reply.message().find("contents"), std::string::npos);
}

TEST(CommandTable, AnswersEncodeCompactly) {
    // Compact means no spaces after commas, and the newline stays escaped inside the JSON string.
    EXPECT_EQ(Reply::json(Json::array({Json::array({"a", "b\n"}), 3})).encodedJson(), R"([["a","b\n"],3])");
    // An error travels as a JSON string, with its inner quotes escaped.
    EXPECT_EQ(Reply::error("bad \"x\"").encodedJson(), R"("bad \"x\"")");
    EXPECT_EQ(Reply::null().encodedJson(), "null");
}

TEST(CommandTable, TaskCommandsRunOnTheSpawnerAndAnswerOnce) {
    CommandTable table;
    table.add({"slow", RunMode::Task, [](const CommandArgs &a, HostServices &) { return Reply::json(a.string("v")); }});
    testing::RecordingHost host;
    std::vector<std::function<void()>> queued;
    std::vector<std::string> answers;
    for (auto v : {"one", "two"})
        table.dispatch("slow", {{"v", v}}, host, [&](auto work) { queued.push_back(std::move(work)); },
                       [&](Reply r) { answers.push_back(r.value().get<std::string>()); });
    EXPECT_TRUE(answers.empty());
    // The queued work runs in reverse order, and the answers arrive in run order (two, then one).
    // This shows that each queued piece carries its own arguments and its own answer handler.
    queued[1]();
    queued[0]();
    EXPECT_EQ(answers, (std::vector<std::string>{"two", "one"}));
}

TEST(SelftestCommands, ReadTheRequestFromTheEnvironment) {
    ::unsetenv("QMR_SELFTEST");
    ::setenv("QMR_SELFTEST_ENGINE", "groq", 1);
    ::setenv("QMR_SELFTEST_OUT", "/tmp/out.json", 1);
    // With QMR_SELFTEST unset the answer is null, even though the engine and output variables are
    // set.
    EXPECT_TRUE(call("selftest_input").value().is_null());

    ::setenv("QMR_SELFTEST", "/a/b.wav", 1);
    ::unsetenv("QMR_SELFTEST_ENGINE");
    ::unsetenv("QMR_SELFTEST_OUT");
    // With only the input set, the engine defaults to whisper-local and the output to the input
    // path plus .selftest.json.
    EXPECT_EQ(call("selftest_input").value(), Json::array({"/a/b.wav", "whisper-local", "/a/b.wav.selftest.json"}));
    ::unsetenv("QMR_SELFTEST");

    testing::RecordingHost host;
    // The RecordingHost records the exit code instead of ending the process, and the command
    // itself answers null.
    EXPECT_TRUE(call(host, "selftest_exit").value().is_null());
    EXPECT_EQ(host.exitCode(), 0);
}

} // namespace
} // namespace qmr
