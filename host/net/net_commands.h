#pragma once

#include "host/command_table.h"

namespace qmr {

void registerNetCommands(CommandTable &table);

} // namespace qmr
