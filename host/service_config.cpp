#include "service_config.h"

#include <cstdlib>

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

Json pageConfig() {
    // Test hooks expose the page's stores to end-to-end tests; never on in normal use.
    const char *hooks = std::getenv("QMR_TEST_HOOKS");
    return {{"hubPrefix", hubPrefix()}, {"apiHosts", apiHosts()}, {"testHooks", hooks && *hooks == '1'}};
}

} // namespace qmr
