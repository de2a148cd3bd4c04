// The one place where every command of the table is registered.
#pragma once

#include <memory>

#include "host/command_table.h"
#include "host/launch/launch_inbox.h"

namespace qmr {

// The host's own commands: files, settings, language files, cloud folders, recovery copies, the
// self-test and the launch's hand-over. `inbox` carries what this launch hands to the page (files to
// open, a command-line run).
void registerHostCommands(CommandTable &table, std::shared_ptr<LaunchInbox> inbox);

// Every command, the decoder's and the HTTP client's linked in (the tests, and tools without a window).
CommandTable buildCommandTable(std::shared_ptr<LaunchInbox> inbox = std::make_shared<LaunchInbox>());

} // namespace qmr
