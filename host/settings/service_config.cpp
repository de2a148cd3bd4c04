#include "host/settings/service_config.h"

#include <cstdlib>
#include <string_view>

namespace qmr {

namespace {

std::string fromEnvironment(const char *name, const char *fallback) {
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

} // namespace

std::string hubPrefix() { return fromEnvironment("QMR_HUB_PREFIX", "https://huggingface.co/"); }

Json apiHosts() {
    return {
        {"groq", fromEnvironment("QMR_API_GROQ", "https://api.groq.com")},
        {"openai", fromEnvironment("QMR_API_OPENAI", "https://api.openai.com")},
        {"assemblyai", fromEnvironment("QMR_API_ASSEMBLYAI", "https://api.assemblyai.com")},
        {"deepgram", fromEnvironment("QMR_API_DEEPGRAM", "https://api.deepgram.com")},
    };
}

namespace {

bool switchedOn(const char *name) {
    const char *value = std::getenv(name);
    return value && std::string_view(value) == "1";
}

} // namespace

Json pageConfig() {
    // Test hooks expose the page's stores to end-to-end tests; never on in normal use. Exiting once
    // the main window is shown lets a benchmark time the whole start-up as one process.
    return {{"hubPrefix", hubPrefix()},
            {"apiHosts", apiHosts()},
            {"testHooks", switchedOn("QMR_TEST_HOOKS")},
            {"exitWhenShown", switchedOn("QMR_EXIT_WHEN_SHOWN")}};
}

} // namespace qmr
