// Messages between the app and its workers: one JSON object a line.
#pragma once

#include <string>

#include "host/command_table.h"

namespace qmr {

// The message as its line, ending in a newline. Text from the user's files (names, transcripts) may
// hold invalid UTF-8: it is replaced, never thrown on.
inline std::string jsonLine(const Json &message) {
    return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace qmr
