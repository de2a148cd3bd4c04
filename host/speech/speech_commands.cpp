#include "host/speech/speech_commands.h"

#include <filesystem>

#include "host/base/app_paths.h"
#include "host/base/os_error.h"
#include "host/base/text_utils.h"
#include "host/host_services.h"
#include "host/media/decode_pipeline.h"
#include "host/speech/float_samples.h"
#include "host/speech/speech_engine.h"
#include "host/speech/speech_jobs.h"

namespace qmr {

namespace {

namespace fs = std::filesystem;

void emit(HostServices &host, std::string_view name, const Json &payload) {
    try {
        host.emitEvent(name, payload);
    } catch (...) {
        // Events are a courtesy to the page; the job goes on without them.
    }
}

Json segmentJson(const SpeechSegment &segment) {
    Json words = Json::array();
    for (const TimedWord &word : segment.words) words.push_back({{"start", word.start}, {"end", word.end}, {"text", word.text}});
    return {{"start", segment.start}, {"end", segment.end}, {"text", segment.text}, {"words", std::move(words)}};
}

Json segmentsJson(const std::vector<SpeechSegment> &segments) {
    Json list = Json::array();
    for (const SpeechSegment &segment : segments) list.push_back(segmentJson(segment));
    return list;
}

Json statsJson(const SpeechStats &stats) {
    return {{"threads", stats.threads},
            {"loadSeconds", stats.loadSeconds},
            {"detectionSeconds", stats.detectionSeconds},
            {"windows", stats.windows},
            {"tokens", stats.tokens},
            {"encoderMsPerWindow", stats.encoderMsPerWindow},
            {"decoderMsPerToken", stats.decoderMsPerToken}};
}

// whisper.cpp's loader trusts the file it reads, so only files that the model cache downloaded
// from the hub are loaded.
std::expected<std::string, std::string> cachedModel(const std::string &path) {
    std::error_code error;
    const fs::path model = fs::canonical(path, error);
    if (error) return std::unexpected(osErrorText(error));
    const fs::path cache = fs::weakly_canonical(modelsPath(), error);
    if (error) return std::unexpected(osErrorText(error));
    auto [inCache, inModel] = std::mismatch(cache.begin(), cache.end(), model.begin(), model.end());
    if (inCache != cache.end() || inModel == model.end()) return std::unexpected("not a file of the model cache");
    return model.string();
}

Reply transcribeLocal(const CommandArgs &args, HostServices &host, SpeechEngine &engine, SpeechJobs &jobs) {
    const std::string job = args.string("job");
    const std::string path = args.path("path");
    SpeechRequest request;
    auto model = cachedModel(args.path("model"));
    if (!model) return Reply::error(model.error());
    request.modelPath = *model;
    request.language = args.optionalString("language").value_or("auto");
    const std::string task = args.optionalString("task").value_or("transcribe");
    if (task != "transcribe" && task != "translate") args.invalid("task", "\"transcribe\" or \"translate\"");
    request.translate = task == "translate";

    std::stop_token stop = jobs.start(job);
    struct Finish {
        SpeechJobs &jobs;
        const std::string &job;
        ~Finish() { jobs.finish(job); }
    } finish{jobs, job};
    std::stop_callback closing(host.stopToken(), [&jobs, &job] { jobs.cancel(job); });

    auto progress = [&host, &job](const char *stage, double percent) {
        emit(host, "qmr://speech-progress", Json{{"job", job}, {"stage", stage}, {"pct", percent}});
    };
    FloatSamples samples;
    DecodeOptions decode;
    decode.onProgress = [&progress](double percent) { progress("decoding", percent); };
    decode.stop = stop;
    decode.receiver = &samples;
    DecodeResult decoded = decodeFile(path, decode);
    if (stop.stop_requested()) return Reply::error("cancelled");
    if (!decoded.ok()) return Reply::error("cannot decode: " + decoded.error());

    // The model may take a moment to load and the language to be heard: the page shows that the
    // reading is over meanwhile.
    progress("transcribing", 0);
    SpeechEvents events;
    events.progress = [&progress](double percent) { progress("transcribing", percent); };
    events.language = [&host, &job](const std::string &language) {
        emit(host, "qmr://speech-language", Json{{"job", job}, {"language", language}});
    };
    events.segments = [&host, &job](const std::vector<SpeechSegment> &segments) {
        emit(host, "qmr://speech-segments", Json{{"job", job}, {"segments", segmentsJson(segments)}});
    };
    auto result = engine.transcribe(request, samples.samples(), events, stop);
    if (!result) return Reply::error(result.error());
    return Reply::json(Json{{"segments", segmentsJson(result->segments)},
                            {"duration", result->duration},
                            {"language", result->language},
                            {"stats", statsJson(result->stats)}});
}

} // namespace

void registerSpeechCommands(CommandTable &table, SpeechEngine &engine, SpeechJobs &jobs) {
    table.add({"transcribe_local", RunMode::Task, [&engine, &jobs](const CommandArgs &args, HostServices &host) {
                   return transcribeLocal(args, host, engine, jobs);
               }});
    table.add({"transcribe_local_cancel", RunMode::Inline, [&jobs](const CommandArgs &args, HostServices &) {
                   return Reply::json(jobs.cancel(args.string("job")));
               }});
    table.add({"speech_release", RunMode::Inline, [&engine, &jobs](const CommandArgs &, HostServices &) {
                   jobs.cancelAll();
                   engine.release();
                   return Reply::null();
               }});
}

} // namespace qmr
