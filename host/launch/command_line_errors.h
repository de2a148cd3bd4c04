// Standard error of a command-line run. The web engine and its helper processes print their
// start-up diagnostics there (the sandbox notice, the GL dump, "No suitable graphics backend
// found"), which neither a script's log nor a person at the terminal should see: the run keeps the
// real standard error for its own lines and points file descriptor 2 at /dev/null for the rest.
#pragma once

#include <cstdio>

namespace qmr {

// From now on the process's standard error (inherited by the processes it starts) goes nowhere;
// `commandLineErrors()` still reaches the original one. Call once, on the starting thread, before
// the web engine starts. Leaves everything as it was when a step fails.
void silenceForeignDiagnostics();

// Where the command line's own messages go: the original standard error.
FILE *commandLineErrors();

} // namespace qmr
