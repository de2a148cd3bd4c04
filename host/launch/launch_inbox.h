// What this launch hands to the page: the command-line transcription to run, and the files to open
// (from the command line, and later from launches that pass their files to this running instance).
// Thread-safe: the shell adds paths on the window's thread, commands read on any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/command_table.h"

namespace qmr {

class LaunchInbox {
public:
    LaunchInbox() = default;
    explicit LaunchInbox(Json commandLineRun) : commandLineRun_(std::move(commandLineRun)) {}

    // The request of `quillmere transcribe`, or null for a window launch.
    const Json &commandLineRun() const { return commandLineRun_; }

    void addPaths(const std::vector<std::string> &paths);
    // The paths waiting to be opened, oldest first; the inbox is empty afterwards.
    std::vector<std::string> takePaths();

private:
    const Json commandLineRun_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

} // namespace qmr
