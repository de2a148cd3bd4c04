#pragma once

#include "host/command_table.h"

namespace qmr {

void registerMediaCommands(CommandTable &table);

} // namespace qmr
