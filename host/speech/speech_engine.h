// The offline speech engine on whisper.cpp: one model held at a time (loading a large one takes
// seconds, so it stays loaded between jobs until another model is asked for or it is released),
// and the transcription of a sound while it is being decoded, with progress, segments as they are
// found, word timings and a cancel that stops within a fraction of a second.
//
// Threads: one transcription runs at a time; a second call waits for the first. `release` may be
// called from any thread: it waits for a running transcription to end.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "host/speech/word_timings.h"

struct whisper_context;

namespace qmr {

class SampleStream;

struct SpeechRequest {
    std::string modelPath;
    // "auto", or a language code ("en", "pt-BR": the part before the region counts).
    std::string language = "auto";
    // Translate into English instead of writing down what is said.
    bool translate = false;
    // 0: every core.
    int threads = 0;
    // Samples a piece of the sound takes at most (whisper_pieces.h); 0: the engine's own.
    std::size_t pieceSamples = 0;
};

struct SpeechSegment {
    double start;
    double end;
    std::string text;
    std::vector<TimedWord> words;
};

// Where a transcription's time went, for benchmarks and logs: whisper.cpp's own timings of its
// encoder and decoder, and the load and language detection timed around the calls.
struct SpeechStats {
    int threads = 0;
    // 0 when the model was held already.
    double loadSeconds = 0;
    // 0 when the language was given.
    double detectionSeconds = 0;
    // Encoder passes over 30-s windows, and the text tokens of the segments they gave.
    int windows = 0;
    int tokens = 0;
    double encoderMsPerWindow = 0;
    // One decoder pass per token generated.
    double decoderMsPerToken = 0;
};

struct SpeechResult {
    std::vector<SpeechSegment> segments;
    // The language given, or the one detected ("auto" when it could not be told).
    std::string language;
    double duration = 0;
    SpeechStats stats;
};

// How far a transcription has come: the share of the whole sound, and the time reached in it out of
// the sound's length (the decoder's estimate until the decode ends), in seconds.
struct SpeechProgress {
    double percent = 0;
    double position = 0;
    double duration = 0;
};

struct SpeechEvents {
    // The model is ready and the engine begins to listen (the language first, when it is not given).
    std::function<void()> started;
    // Never falling.
    std::function<void(const SpeechProgress &progress)> progress;
    // The language once it is known.
    std::function<void(const std::string &language)> language;
    // Segments in order as they are found; each is final.
    std::function<void(const std::vector<SpeechSegment> &segments)> segments;
};

class SpeechEngine {
public:
    SpeechEngine() = default;
    ~SpeechEngine();
    SpeechEngine(const SpeechEngine &) = delete;
    SpeechEngine &operator=(const SpeechEngine &) = delete;

    // Transcribes the samples as they arrive in `samples` (the model loads meanwhile). Fails with
    // "cancelled" once `stop` is requested, with the stream's failure, or with the reason the model or
    // the run failed.
    std::expected<SpeechResult, std::string> transcribe(const SpeechRequest &request, SampleStream &samples,
                                                        const SpeechEvents &events, std::stop_token stop);
    // Frees the model held, if any.
    void release();

private:
    std::expected<void, std::string> hold(const std::string &modelPath);
    void freeModel();

    std::mutex mutex_;
    whisper_context *context_ = nullptr;
    std::string modelPath_;
    // The model was loaded with DTW word timings.
    bool wordsByDtw_ = false;
};

} // namespace qmr
