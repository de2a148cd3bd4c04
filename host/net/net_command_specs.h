// The commands `registerNetCommands` adds, as the app announces them before their module loads.
#pragma once

#include <vector>

#include "host/command_module.h"

namespace qmr {

inline const std::vector<CommandSpec> kNetCommandSpecs = {
    {"http_request", RunMode::Task},  {"http_binary", RunMode::Task}, {"http_upload_file", RunMode::Task},
    {"model_fetch", RunMode::Task},   {"model_set_aside", RunMode::Inline},
    {"models_size", RunMode::Inline}, {"models_clear", RunMode::Inline},
};

} // namespace qmr
