// Commands of the launch: the page asks for the files to open and for a command-line transcription,
// and writes that run's output to the terminal and ends it with its exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/launch/command_line.h"
#include "host/command_table.h"
#include "host/launch/launch_inbox.h"

namespace qmr {

// The page's request for `quillmere transcribe`: files and output made absolute against the current
// folder, keys and the server address from the QMR_* variables, and whether stderr is a terminal.
// Fails with a message when an input file cannot be read or several files would share one output file.
struct CommandLineRun {
    Json request;
    std::string error;
};
CommandLineRun commandLineRunRequest(const TranscribeRequest &run);

void registerLaunchCommands(CommandTable &table, std::shared_ptr<LaunchInbox> inbox);

} // namespace qmr
