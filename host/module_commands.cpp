#include "host/module_commands.h"

#include "host/command_module.h"
#include "host/commands.h"
#include "host/media/media_command_specs.h"
#include "host/net/net_command_specs.h"
#include "host/speech/speech_command_specs.h"

namespace qmr {

AppCommands buildAppCommands(std::shared_ptr<LaunchInbox> inbox, std::vector<std::filesystem::path> moduleFolders) {
    AppCommands commands;
    registerHostCommands(commands.table, std::move(inbox));
    ModulePreload media = addModuleCommands(commands.table, {"quillmere-media.so", moduleFolders, kMediaCommandSpecs});
    ModulePreload net = addModuleCommands(commands.table, {"quillmere-net.so", moduleFolders, kNetCommandSpecs});
    // The speech engine is not loaded ahead: only an offline job needs it, and it loads quickly.
    addModuleCommands(commands.table, {"quillmere-speech.so", std::move(moduleFolders), kSpeechCommandSpecs});
    commands.preloadModules = [media, net] {
        media();
        net();
    };
    return commands;
}

} // namespace qmr
