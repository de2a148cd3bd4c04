// Addresses of the outside services. Production values are compiled in; each can be overridden
// through an environment variable so that tests point the app at local servers. The page gets the
// same values with the bridge, so page and host route requests alike.
#pragma once

#include <string>

#include "host/command_table.h"

namespace qmr {

// "https://huggingface.co/" unless QMR_HUB_PREFIX is set.
std::string hubPrefix();
// {"groq": ..., "openai": ..., "assemblyai": ..., "deepgram": ...}: origins of the online engines (no path),
// each overridable by QMR_API_GROQ, QMR_API_OPENAI, QMR_API_ASSEMBLYAI, QMR_API_DEEPGRAM.
Json apiHosts();
// Everything above as one object for the page: {"hubPrefix": ..., "apiHosts": {...}, "testHooks": bool,
// "exitWhenShown": bool}; each switch is on only when its variable (QMR_TEST_HOOKS,
// QMR_EXIT_WHEN_SHOWN) is "1".
Json pageConfig();

} // namespace qmr
