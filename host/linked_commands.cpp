#include "host/commands.h"
#include "host/media/media_commands.h"
#include "host/net/net_commands.h"
#include "host/speech/speech_commands.h"
#include "host/speech/speech_engine.h"
#include "host/speech/speech_jobs.h"

namespace qmr {

CommandTable buildCommandTable(std::shared_ptr<LaunchInbox> inbox) {
    CommandTable table;
    registerHostCommands(table, std::move(inbox));
    registerMediaCommands(table);
    registerNetCommands(table);
    static SpeechEngine speechEngine;
    static SpeechJobs speechJobs;
    registerSpeechCommands(table, speechEngine, speechJobs);
    return table;
}

} // namespace qmr
