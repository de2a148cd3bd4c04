// Synced folders of cloud providers' desktop apps, and saving into a folder without overwriting.
#pragma once

#include "host/command_table.h"

namespace qmr {

void registerCloudCommands(CommandTable &table);

} // namespace qmr
