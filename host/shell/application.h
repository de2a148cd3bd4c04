// Runs the desktop application: schemes, profile, window and event loop.
#pragma once

#include "host/command_table.h"

namespace qmr {

struct AppContext {
    CommandTable commands;
};

// Returns the process's exit code once the window has closed (0 on a normal close).
int runApplication(int argc, char **argv, const AppContext &context);

} // namespace qmr
