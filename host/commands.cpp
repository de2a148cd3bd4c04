#include "commands.h"

#include "cloud_commands.h"
#include "file_commands.h"
#include "launch_commands.h"
#include "recovery_commands.h"
#include "selftest_commands.h"
#include "settings_commands.h"

namespace qmr {

void registerHostCommands(CommandTable &table, std::shared_ptr<LaunchInbox> inbox) {
    registerFileCommands(table);
    registerSettingsCommands(table);
    registerLocaleCommands(table);
    registerCloudCommands(table);
    registerRecoveryCommands(table);
    registerSelftestCommands(table);
    registerLaunchCommands(table, std::move(inbox));
}

} // namespace qmr
