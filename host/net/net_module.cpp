// The HTTP bridge and model cache commands as a module that the app loads on their first call
// (host/command_module.h): libcurl and its TLS libraries are opened with it, not at start-up.
#include "host/net/net_commands.h"

extern "C" __attribute__((visibility("default"))) void qmr_add_module_commands(qmr::CommandTable &table) {
    qmr::registerNetCommands(table);
}
