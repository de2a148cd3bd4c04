// The decoder's commands as a module that the app loads on their first call (host/command_module.h):
// FFmpeg's libraries are opened with it, not at start-up.
#include "host/media/media_commands.h"

extern "C" __attribute__((visibility("default"))) void qmr_add_module_commands(qmr::CommandTable &table) {
    qmr::registerMediaCommands(table);
}
