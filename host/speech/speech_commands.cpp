/*
 * Registers the three speech commands over one shared SpeechWorker and SpeechJobs.
 * transcribe_local accepts only a model file inside the model cache, then starts the job to get
 * its stop token. It runs the worker with that token and turns the worker's updates into page
 * events. The two other commands act only through SpeechJobs, which cancels a running job by its
 * stop token.
 */
#include "host/speech/speech_commands.h"

#include <filesystem>

#include "host/base/app_paths.h"
#include "host/base/os_error.h"
#include "host/host_services.h"
#include "host/speech/speech_jobs.h"
#include "host/speech/speech_worker.h"
#include "host/speech/worker_protocol.h"

namespace qmr {

namespace {

namespace fs = std::filesystem;
namespace message = worker_message;

// Catching everything keeps the forwarding callback handed to the worker from ever throwing.
void emit(HostServices &host, std::string_view name, const Json &payload) {
    try {
        host.emitEvent(name, payload);
    } catch (...) {
        // Events are a courtesy to the page; the job goes on without them.
    }
}

// whisper.cpp's loader trusts the file it reads, so only files that the model cache downloaded
// from the hub are loaded.
std::expected<std::string, std::string> cachedModel(const std::string &path) {
    std::error_code error;
    const fs::path model = fs::canonical(path, error);
    if (error) return std::unexpected(osErrorText(error));
    const fs::path cache = fs::weakly_canonical(modelsPath(), error);
    if (error) return std::unexpected(osErrorText(error));
    // Example: cache /m and model /m/x.bin leave the cache at its end with the model still at
    // x.bin, so it is accepted. The cache folder itself leaves the model at its end and is
    // refused. Because canonical resolves links, a link in the cache pointing elsewhere is
    // refused.
    auto [inCache, inModel] = std::mismatch(cache.begin(), cache.end(), model.begin(), model.end());
    if (inCache != cache.end() || inModel == model.end()) return std::unexpected("not a file of the model cache");
    return model.string();
}

// The worker's messages about a job as the page's events about it.
void forward(HostServices &host, const std::string &job, const Json &update) {
    const std::string type = update.value("type", "");
    if (type == message::kProgress) {
        Json progress{{"job", job}, {"stage", update.value("stage", "")}, {"pct", update.value("pct", 0.0)}};
        // Position and duration are sent only when the worker's message carries a duration.
        if (update.contains("duration")) {
            progress["position"] = update.value("position", 0.0);
            progress["duration"] = update.value("duration", 0.0);
        }
        emit(host, "qmr://speech-progress", progress);
    } else if (type == message::kLanguage) {
        emit(host, "qmr://speech-language", Json{{"job", job}, {"language", update.value("language", "")}});
    } else if (type == message::kSegments) {
        emit(host, "qmr://speech-segments", Json{{"job", job}, {"segments", update.value("segments", Json::array())}});
    }
}

Reply transcribeLocal(const CommandArgs &args, HostServices &host, SpeechWorker &worker, SpeechJobs &jobs) {
    const std::string job = args.string("job");
    const std::string path = args.path("path");
    auto model = cachedModel(args.path("model"));
    if (!model) return Reply::error(model.error());
    const std::string language = args.optionalString("language").value_or("auto");
    const std::string task = args.optionalString("task").value_or("transcribe");
    if (task != "transcribe" && task != "translate") args.invalid("task", "\"transcribe\" or \"translate\"");

    std::stop_token stop = jobs.start(job);
    // The destructor runs on every return and on exceptions, so the job always leaves SpeechJobs;
    // it holds job by reference, and job is declared first.
    struct Finish {
        SpeechJobs &jobs;
        const std::string &job;
        ~Finish() { jobs.finish(job); }
    } finish{jobs, job};
    // A host stopping this task cancels the job just as transcribe_local_cancel would. Declared
    // after finish, the callback is removed before the job is finished.
    std::stop_callback closing(host.stopToken(), [&jobs, &job] { jobs.cancel(job); });

    Json start{{"path", path}, {"model", *model}, {"language", language}, {"task", task}};
    auto result = worker.run(std::move(start), [&host, &job](const Json &update) { forward(host, job, update); }, stop);
    if (!result) return Reply::error(result.error());
    return Reply::json(std::move(*result));
}

} // namespace

void registerSpeechCommands(CommandTable &table, SpeechWorker &worker, SpeechJobs &jobs) {
    table.add({"transcribe_local", RunMode::Task, [&worker, &jobs](const CommandArgs &args, HostServices &host) {
                   return transcribeLocal(args, host, worker, jobs);
               }});
    table.add({"transcribe_local_cancel", RunMode::Inline, [&jobs](const CommandArgs &args, HostServices &) {
                   return Reply::json(jobs.cancel(args.string("job")));
               }});
    table.add({"speech_release", RunMode::Inline, [&worker, &jobs](const CommandArgs &, HostServices &) {
                   // Running jobs are cancelled before the worker is ended.
                   jobs.cancelAll();
                   worker.end();
                   return Reply::null();
               }});
}

} // namespace qmr
