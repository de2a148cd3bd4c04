// The commands `registerSpeechCommands` adds, as the app announces them before their module loads.
#pragma once

#include <vector>

#include "host/command_module.h"

namespace qmr {

inline const std::vector<CommandSpec> kSpeechCommandSpecs = {
    {"transcribe_local", RunMode::Task},
    {"transcribe_local_cancel", RunMode::Inline},
    {"speech_release", RunMode::Inline},
};

} // namespace qmr
