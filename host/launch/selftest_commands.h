// Unattended runs: the request comes from the environment, and the page ends the app when done.
#pragma once

#include "host/command_table.h"

namespace qmr {

// [input, engine, output] from QMR_SELFTEST, QMR_SELFTEST_ENGINE and QMR_SELFTEST_OUT, or null
// when QMR_SELFTEST is not set. Read afresh at every call.
Json selftestRequest();

void registerSelftestCommands(CommandTable &table);

} // namespace qmr
