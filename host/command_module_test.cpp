#include "host/command_module.h"

#include <gtest/gtest.h>

#include "host/commands.h"
#include "host/media/media_command_specs.h"
#include "host/module_commands.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

using testing::RecordingHost;

const std::filesystem::path kBuiltModules = QMR_MODULE_BUILD_DIR;

Reply callIn(const CommandTable &table, std::string_view name, Json args = Json::object()) {
    RecordingHost host;
    const Command *command = table.find(name);
    if (!command) return Reply::error("no such command");
    return runCommand(*command, args, host);
}

TEST(CommandModules, TheAppAnnouncesEveryCommandWithItsMode) {
    const CommandTable linked = buildCommandTable();
    const CommandTable app = buildAppCommands(std::make_shared<LaunchInbox>(), {kBuiltModules}).table;
    ASSERT_EQ(app.names(), linked.names());
    for (const auto &name : linked.names()) EXPECT_EQ(app.find(name)->mode, linked.find(name)->mode) << name;
}

TEST(CommandModules, AStandInAnswersAsTheModulesCommand) {
    testing::ScratchHome home;
    AppCommands app = buildAppCommands(std::make_shared<LaunchInbox>(), {kBuiltModules});
    app.preloadModules();
    const CommandTable linked = buildCommandTable();
    for (const char *name : {"ffmpeg_path", "models_size"}) {
        Reply viaModule = callIn(app.table, name);
        Reply direct = callIn(linked, name);
        ASSERT_TRUE(viaModule.ok()) << name << ": " << viaModule.message();
        EXPECT_EQ(viaModule.value(), direct.value()) << name;
    }
    // Argument errors thrown inside a module reach the caller as they would from linked code.
    Reply bad = callIn(app.table, "decode_audio", Json{{"path", 5}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), callIn(linked, "decode_audio", Json{{"path", 5}}).message());
}

TEST(CommandModules, AModuleThatCannotServeAnswersWhyOnEveryCall) {
    testing::ScratchHome home;
    testing::writeFile(home.path() / "broken.so", "not a shared object");
    struct Case {
        ModuleInfo module;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"quillmere-media.so", {home.path()}, kMediaCommandSpecs}, "the module quillmere-media.so was not found"},
        {{"broken.so", {home.path()}, kMediaCommandSpecs}, "the module broken.so could not be loaded: "},
        // The net module under the media module's commands: another build's module is refused.
        {{"quillmere-net.so", {kBuiltModules}, kMediaCommandSpecs},
         "the module quillmere-net.so does not match this program"},
    };
    for (const auto &c : cases) {
        CommandTable table;
        addModuleCommands(table, c.module)();
        for (int attempt = 0; attempt < 2; ++attempt) {
            Reply reply = callIn(table, "ffmpeg_path");
            ASSERT_FALSE(reply.ok());
            EXPECT_EQ(reply.message().substr(0, c.expected.size()), c.expected);
        }
    }
}

} // namespace
} // namespace qmr
