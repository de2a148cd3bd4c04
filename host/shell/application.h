// Runs the desktop application: schemes, profile, window and event loop.
#pragma once

#include <functional>
#include <memory>

#include "host/command_table.h"
#include "host/launch/launch_inbox.h"

namespace qmr {

struct AppContext {
    CommandTable commands;
    // Loads the command modules ahead of their first call; run once the window is up.
    std::function<void()> preloadModules;
    // Files to open and the command-line run; shared with the commands that hand them to the page.
    std::shared_ptr<LaunchInbox> inbox;
    // A window launch hands its files to an instance that already runs and ends.
    bool joinRunningInstance = false;
    // A command-line run: no window of its own on screen and nothing kept in the browser profile.
    bool headless = false;
};

// Returns the process's exit code once the window has closed (0 on a normal close).
int runApplication(int argc, char **argv, const AppContext &context);

} // namespace qmr
