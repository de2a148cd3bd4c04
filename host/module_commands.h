// The desktop app's command table. The decoder's and the HTTP client's commands come from modules
// that load on their first call (command_module.h), so that starting the window does not load
// FFmpeg, libcurl and the hundred libraries they bring.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "host/command_table.h"
#include "host/launch/launch_inbox.h"

namespace qmr {

struct AppCommands {
    CommandTable table;
    // Loads every module now (any thread): for a quiet moment after the window is up, so that the
    // first decode or request does not wait for its libraries.
    std::function<void()> preloadModules;
};

AppCommands buildAppCommands(std::shared_ptr<LaunchInbox> inbox, std::vector<std::filesystem::path> moduleFolders);

} // namespace qmr
