// The one place where every command of the table is registered.
#pragma once

#include "command_table.h"

namespace qmr {

CommandTable buildCommandTable();

} // namespace qmr
