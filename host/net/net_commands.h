// The HTTP bridge (http_request, http_binary, http_upload_file) and the model cache commands
// (model_fetch, model_set_aside, models_size, models_clear).
//
// Threads: the three HTTP commands and model_fetch are task commands and block the worker they
// run on until their exchange ends; model_set_aside, models_size and models_clear are inline.
#pragma once

#include <chrono>

#include "host/command_table.h"

namespace qmr {

// Total time limits of the HTTP bridge, each covering a whole exchange. Tests shorten them.
struct HttpLimits {
    std::chrono::milliseconds request = std::chrono::seconds(300);
    std::chrono::milliseconds binary = std::chrono::seconds(900);
    std::chrono::milliseconds upload = std::chrono::seconds(3600);
};

void registerNetCommands(CommandTable &table, const HttpLimits &limits = {});

} // namespace qmr
