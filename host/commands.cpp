/*
 * Fills one table with the host's command groups, and hands the shared launch inbox to the launch
 * commands.
 */
#include "host/commands.h"

#include "host/cloud/cloud_commands.h"
#include "host/files/file_commands.h"
#include "host/launch/launch_commands.h"
#include "host/recovery/recovery_commands.h"
#include "host/launch/selftest_commands.h"
#include "host/settings/settings_commands.h"

namespace qmr {

void registerHostCommands(CommandTable &table, std::shared_ptr<LaunchInbox> inbox) {
    // All groups add to the same table, and add refuses a name already present, so a clash between
    // groups stops start-up here.
    registerFileCommands(table);
    registerSettingsCommands(table);
    registerLocaleCommands(table);
    registerCloudCommands(table);
    registerRecoveryCommands(table);
    registerSelftestCommands(table);
    registerLaunchCommands(table, std::move(inbox));
}

} // namespace qmr
