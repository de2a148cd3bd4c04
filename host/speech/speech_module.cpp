// The offline speech engine's commands as a module that the app loads on their first call
// (host/command_module.h). The engine itself runs in its worker process, the program beside this
// module; the module lives as long as the app, and ends the worker when the app ends.
#include <filesystem>

#include <dlfcn.h>

#include "host/speech/speech_commands.h"
#include "host/speech/speech_jobs.h"
#include "host/speech/speech_worker.h"

namespace {

// Installed and built beside this module.
std::filesystem::path workerProgram() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(&workerProgram), &info) == 0 || !info.dli_fname) return "quillmere-worker";
    return std::filesystem::path(info.dli_fname).parent_path() / "quillmere-worker";
}

} // namespace

extern "C" __attribute__((visibility("default"))) void qmr_add_module_commands(qmr::CommandTable &table) {
    static qmr::SpeechWorker worker({workerProgram()});
    static qmr::SpeechJobs jobs;
    qmr::registerSpeechCommands(table, worker, jobs);
}
