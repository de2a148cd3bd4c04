#include "host/launch/selftest_commands.h"

#include <cstdlib>
#include <optional>

#include "host/host_services.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

// A variable whose value is not valid Unicode counts as not set.
std::optional<std::string> variable(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !isValidUtf8(value)) return std::nullopt;
    return std::string(value);
}

} // namespace

Json selftestRequest() {
    auto input = variable("QMR_SELFTEST");
    if (!input) return nullptr;
    std::string engine = variable("QMR_SELFTEST_ENGINE").value_or("whisper-local");
    std::string output = variable("QMR_SELFTEST_OUT").value_or(*input + ".selftest.json");
    return Json::array({*input, engine, output});
}

void registerSelftestCommands(CommandTable &table) {
    table.add({"selftest_input", RunMode::Inline,
               [](const CommandArgs &, HostServices &) { return Reply::json(selftestRequest()); }});
    table.add({"selftest_exit", RunMode::Inline, [](const CommandArgs &, HostServices &host) {
                   host.exitApp(0);
                   return Reply::null();
               }});
}

} // namespace qmr
