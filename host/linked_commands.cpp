#include "host/commands.h"

#include <filesystem>

#include "host/command_module.h"
#include "host/media/media_commands.h"
#include "host/net/net_commands.h"
#include "host/speech/speech_commands.h"
#include "host/speech/speech_jobs.h"
#include "host/speech/speech_worker.h"

namespace qmr {

namespace {

// The engine's worker where the modules would be: beside the program, or in the installed layout.
std::filesystem::path speechWorkerProgram() {
    for (const std::filesystem::path &folder : commandModuleFolders()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / "quillmere-worker", error)) return folder / "quillmere-worker";
    }
    return "quillmere-worker";
}

} // namespace

CommandTable buildCommandTable(std::shared_ptr<LaunchInbox> inbox) {
    CommandTable table;
    registerHostCommands(table, std::move(inbox));
    registerMediaCommands(table);
    registerNetCommands(table);
    static SpeechWorker speechWorker({speechWorkerProgram()});
    static SpeechJobs speechJobs;
    registerSpeechCommands(table, speechWorker, speechJobs);
    return table;
}

} // namespace qmr
