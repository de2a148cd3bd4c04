#include "host/launch/launch_commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "host/host_services.h"
#include "host/launch/command_line_errors.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

// Settings a variable may stand in for, so that scripts need not store keys in the app.
constexpr std::pair<const char *, const char *> kSettingVariables[] = {
    {"QMR_GROQ_KEY", "groqKey"},           {"QMR_OPENAI_KEY", "openaiKey"},
    {"QMR_ASSEMBLYAI_KEY", "assemblyaiKey"}, {"QMR_DEEPGRAM_KEY", "deepgramKey"},
    {"QMR_SERVER_KEY", "serverKey"},       {"QMR_SERVER_URL", "serverUrl"},
    {"QMR_SERVER_MODEL", "serverModel"},
};

std::string absolute(const std::string &path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

std::optional<std::string> unreadable(const std::string &path) {
    std::error_code error;
    auto status = fs::status(path, error);
    if (error) return path + ": " + error.message();
    if (fs::is_directory(status)) return path + ": is a folder, not a media file";
    if (::access(path.c_str(), R_OK) != 0) return path + ": " + std::generic_category().message(errno);
    return std::nullopt;
}

void put(Json &object, const char *key, const auto &optional) {
    if (optional) object[key] = *optional;
}

} // namespace

CommandLineRun commandLineRunRequest(const TranscribeRequest &run) {
    Json files = Json::array();
    for (const auto &file : run.files) {
        std::string path = absolute(file);
        if (auto problem = unreadable(path)) return {nullptr, *problem};
        files.push_back(path);
    }
    Json request = {{"files", files}, {"format", run.format}};
    put(request, "engine", run.engine);
    put(request, "language", run.language);
    put(request, "task", run.task);
    put(request, "model", run.model);
    put(request, "timestamps", run.timestamps);
    put(request, "speakers", run.speakers);
    request["acceptUpload"] = run.acceptUpload;
    put(request, "jobs", run.jobs);
    put(request, "parallelRequests", run.parallelRequests);

    if (run.output == "-") {
        request["output"] = {{"kind", "stdout"}};
    } else if (run.output) {
        std::error_code error;
        bool folder = run.output->ends_with('/') || fs::is_directory(*run.output, error);
        if (!folder && run.files.size() > 1)
            return {nullptr, "with several files, --output must be a folder or -"};
        request["output"] = {{"kind", folder ? "folder" : "file"}, {"path", absolute(*run.output)}};
    } else {
        request["output"] = {{"kind", "beside"}};
    }

    Json settings = Json::object();
    for (auto [variable, setting] : kSettingVariables) {
        const char *value = std::getenv(variable);
        if (value && *value && isValidUtf8(value)) settings[setting] = value;
    }
    request["settings"] = settings;
    request["terminal"] = ::isatty(STDERR_FILENO) == 1;
    return {request, {}};
}

void registerLaunchCommands(CommandTable &table, std::shared_ptr<LaunchInbox> inbox) {
    table.add({"cli_request", RunMode::Inline, [inbox](const CommandArgs &, HostServices &) {
                   return Reply::json(inbox->commandLineRun());
               }});
    table.add({"take_open_paths", RunMode::Inline, [inbox](const CommandArgs &, HostServices &) {
                   return Reply::json(inbox->takePaths());
               }});
    // Only a command-line run has a terminal to write to; a window launch refuses, so that a page
    // cannot fill the log of a desktop session.
    table.add({"cli_write", RunMode::Inline, [inbox](const CommandArgs &args, HostServices &) {
                   if (inbox->commandLineRun().is_null()) return Reply::error("not a command-line run");
                   std::string stream = args.string("stream");
                   std::string text = args.string("text");
                   FILE *target = stream == "stdout" ? stdout : stream == "stderr" ? commandLineErrors() : nullptr;
                   if (!target) args.invalid("stream", "\"stdout\" or \"stderr\"");
                   std::fwrite(text.data(), 1, text.size(), target);
                   std::fflush(target);
                   return Reply::null();
               }});
    table.add({"cli_exit", RunMode::Inline, [inbox](const CommandArgs &args, HostServices &host) {
                   if (inbox->commandLineRun().is_null()) return Reply::error("not a command-line run");
                   const Json &code = args.value("code");
                   if (!code.is_number_integer() || code.get<int>() < 0 || code.get<int>() > 125)
                       args.invalid("code", "an exit status from 0 to 125");
                   host.exitApp(code.get<int>());
                   return Reply::null();
               }});
}

} // namespace qmr
