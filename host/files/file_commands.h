// Commands for the files the user picked: read, write, size, folder test, and asset access.
#pragma once

#include "host/command_table.h"

namespace qmr {

void registerFileCommands(CommandTable &table);

} // namespace qmr
