// The offline speech engine as a module that the app loads on its first call (host/command_module.h):
// whisper.cpp and FFmpeg are opened with it, not at start-up. The module lives as long as the app,
// and so do its engine and the model it holds.
#include "host/speech/speech_commands.h"
#include "host/speech/speech_engine.h"
#include "host/speech/speech_jobs.h"

extern "C" __attribute__((visibility("default"))) void qmr_add_module_commands(qmr::CommandTable &table) {
    static qmr::SpeechEngine engine;
    static qmr::SpeechJobs jobs;
    qmr::registerSpeechCommands(table, engine, jobs);
}
