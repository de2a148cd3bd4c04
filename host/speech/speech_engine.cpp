#include "host/speech/speech_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <thread>

#include <whisper.h>

#include "host/base/text_utils.h"
#include "host/speech/compute_stop.h"
#include "host/speech/processor_backend.h"
#include "host/speech/sample_stream.h"
#include "host/speech/sound_start.h"
#include "host/speech/whisper_pieces.h"

namespace qmr {

namespace {

// whisper.cpp reports every step of its work; only warnings and errors are worth the log.
void logProblems(ggml_log_level level, const char *text, void *) {
    if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

// The alignment heads that DTW word timings read, for the published models by their file names.
whisper_alignment_heads_preset alignmentHeads(const std::string &modelPath) {
    const std::string name = std::filesystem::path(modelPath).filename().string();
    if (name.find("large-v3-turbo") != std::string::npos) return WHISPER_AHEADS_LARGE_V3_TURBO;
    if (name.find("small") != std::string::npos) return WHISPER_AHEADS_SMALL;
    if (name.find("base") != std::string::npos) return WHISPER_AHEADS_BASE;
    if (name.find("tiny") != std::string::npos) return WHISPER_AHEADS_TINY;
    return WHISPER_AHEADS_NONE;
}

std::string baseLanguage(const std::string &code) {
    std::string base = code.substr(0, code.find_first_of("-_"));
    std::ranges::transform(base, base.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return base;
}

// The samples the language is judged on: the first 30 s of sound, once they have arrived. The stream
// holds everything from the sound's start until the first piece has run, unless the quiet before the
// sound fills it: the sound counts as starting then.
std::expected<std::span<const float>, std::string> detectionSamples(SampleStream &samples, std::stop_token stop) {
    std::size_t wanted = kDetectionSamples;
    for (;;) {
        const std::size_t arrived = samples.waitFor(wanted, stop);
        if (stop.stop_requested()) return std::unexpected("cancelled");
        if (auto failure = samples.failure()) return std::unexpected(*failure);
        const std::span<const float> sound(samples.data(0), arrived);
        if (std::optional<std::size_t> start = soundStart(sound, samples.ended() || samples.full()))
            return sound.subspan(*start, std::min(kDetectionSamples, arrived - *start));
        // Twice as far each time, so that a long quiet is looked through a bounded number of times.
        wanted = std::max(arrived * 2, arrived + kDetectionSamples);
    }
}

// The language heard in `sound`, or "auto" when the model cannot tell.
std::string detectLanguage(whisper_context *context, std::span<const float> sound, int threads) {
    if (whisper_pcm_to_mel(context, sound.data(), static_cast<int>(sound.size()), threads) != 0) return "auto";
    std::vector<float> probabilities(whisper_lang_max_id() + 1);
    const int id = whisper_lang_auto_detect(context, 0, threads, probabilities.data());
    return id < 0 ? "auto" : whisper_lang_str(id);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// whisper.cpp's mean encoder and decoder times since its timings were last reset.
void readTimings(whisper_context *context, SpeechStats &stats) {
    const std::unique_ptr<whisper_timings> timings(whisper_get_timings(context));
    if (!timings) return;
    stats.encoderMsPerWindow = timings->encode_ms;
    stats.decoderMsPerToken = timings->decode_ms;
}

} // namespace

SpeechEngine::~SpeechEngine() { freeModel(); }

void SpeechEngine::release() {
    std::lock_guard lock(mutex_);
    freeModel();
}

void SpeechEngine::freeModel() {
    if (context_) whisper_free(context_);
    context_ = nullptr;
    modelPath_.clear();
}

std::expected<void, std::string> SpeechEngine::hold(const std::string &modelPath) {
    if (context_ && modelPath_ == modelPath) return {};
    // The model in use goes before the next one loads: two large models need not fit at once.
    freeModel();
    whisper_log_set(logProblems, nullptr);
    if (auto backend = loadProcessorBackend(); !backend) return std::unexpected(backend.error());
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    // Word timings come from DTW over the alignment heads, which whisper.cpp computes only without
    // flash attention. Measured on a base-sized model, 2 threads, idle, four 30-s windows of ~100
    // tokens: flash attention makes the encoder faster (1.14 against 1.39 s a window) but decoding
    // twice as slow (15 against 7 ms a token), 11.2 s in all against 10.0 s with DTW; and DTW
    // places words where they are heard rather than by the timestamp heuristic's guess.
    params.flash_attn = false;
    params.dtw_aheads_preset = alignmentHeads(modelPath);
    params.dtw_token_timestamps = params.dtw_aheads_preset != WHISPER_AHEADS_NONE;
    context_ = whisper_init_from_file_with_params(modelPath.c_str(), params);
    if (!context_) return std::unexpected("the model could not be loaded: " + lossyUtf8(modelPath));
    modelPath_ = modelPath;
    wordsByDtw_ = params.dtw_token_timestamps;
    return {};
}

std::expected<SpeechResult, std::string> SpeechEngine::transcribe(const SpeechRequest &request, SampleStream &samples,
                                                                  const SpeechEvents &events, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) return std::unexpected("cancelled");
    ComputeStop computeStop(stop);
    SpeechResult result;
    const bool loaded = context_ && modelPath_ == request.modelPath;
    const auto loadStart = std::chrono::steady_clock::now();
    if (auto held = hold(request.modelPath); !held) return std::unexpected(held.error());
    if (!loaded) result.stats.loadSeconds = secondsSince(loadStart);
    if (events.started) events.started();

    const int threads = request.threads > 0 ? request.threads
                                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    result.stats.threads = threads;
    std::string language = baseLanguage(request.language);
    if (language.empty() || language == "auto") {
        const auto detectionStart = std::chrono::steady_clock::now();
        if (!whisper_is_multilingual(context_)) {
            language = "en";
        } else {
            auto sound = detectionSamples(samples, stop);
            if (!sound) return std::unexpected(sound.error());
            language = detectLanguage(context_, *sound, threads);
        }
        result.stats.detectionSeconds = secondsSince(detectionStart);
    } else if (whisper_lang_id(language.c_str()) < 0) {
        return std::unexpected("unknown language: " + lossyUtf8(request.language));
    }
    if (stop.stop_requested()) return std::unexpected("cancelled");
    result.language = language;
    if (events.language) events.language(language);

    PieceOptions options{language, request.translate, threads, wordsByDtw_};
    if (request.pieceSamples > 0) options.pieceSamples = request.pieceSamples;
    // The detector's encoder pass is timed apart from the transcription's windows.
    whisper_reset_timings(context_);
    PieceCounts counts;
    auto segments = transcribePieces(context_, samples, options, events, stop, &counts);
    if (!segments) return std::unexpected(segments.error());
    result.duration = static_cast<double>(samples.arrived()) / kSpeechRate;
    result.stats.windows = counts.windows;
    result.stats.tokens = counts.tokens;
    readTimings(context_, result.stats);
    result.segments = std::move(*segments);
    return result;
}

} // namespace qmr
