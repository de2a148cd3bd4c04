/*
 * Runs one media file through the engine while the file is still being decoded. transcribeFile
 * starts a decoder thread that feeds a SampleStream through a PeakRecorder, and the engine reads
 * the same stream on the calling thread. StageGate, shared by both threads under one mutex, merges
 * the decoder's percentages and the engine's progress into a single progress event. If the job is
 * cancelled or the engine fails, the decoder is stopped and the stream is cancelled, so a decoder
 * blocked on a full buffer wakes up.
 */
#include "host/speech/file_transcription.h"

#include <mutex>
#include <thread>

#include "host/media/decode_pipeline.h"
#include "host/media/peak_commands.h"
#include "host/media/peak_recorder.h"
#include "host/speech/sample_stream.h"

namespace qmr {

namespace {

// The decoder's progress is shown until the engine begins to listen; after that only the engine's.
class StageGate {
public:
    explicit StageGate(const FileTranscriptionEvents &events) : events_(events) {}

    void decoding(double percent) {
        std::lock_guard lock(mutex_);
        // Once the engine has reported anything, late decoder percentages are dropped, so the
        // stage never returns to "decoding".
        if (!transcribing_ && events_.progress) events_.progress("decoding", {percent});
    }
    void transcribing(const SpeechProgress &progress) {
        std::lock_guard lock(mutex_);
        transcribing_ = true;
        if (events_.progress) events_.progress("transcribing", progress);
    }

private:
    const FileTranscriptionEvents &events_;
    std::mutex mutex_;
    bool transcribing_ = false;
};

void decodeInto(const std::string &path, SampleStream &samples, StageGate &stages, std::stop_token stop) {
    PeakRecorder peaks(&samples);
    const auto stamp = fileStamp(path);
    DecodeOptions options;
    options.onProgress = [&stages](double percent) { stages.decoding(percent); };
    options.stop = stop;
    options.receiver = &peaks;
    DecodeResult decoded = decodeFile(path, options);
    if (!decoded.ok()) {
        samples.fail("cannot decode: " + decoded.error());
        return;
    }
    // The stream is finished before the peaks are cached, so the engine sees the end without
    // waiting for the cache write; a failed decode caches no peaks.
    samples.finish();
    rememberPeaks(path, stamp, peaks.finish());
}

} // namespace

std::expected<SpeechResult, std::string> transcribeFile(SpeechEngine &engine, const std::string &path,
                                                        const SpeechRequest &request,
                                                        const FileTranscriptionEvents &events, std::stop_token stop) {
    SampleStream samples(kStreamSamples);
    StageGate stages(events);
    // Declared after samples and stages, the jthread is destroyed before them: its destructor
    // requests a stop and joins while both still live.
    std::jthread decoder([&](std::stop_token decoderStop) { decodeInto(path, samples, stages, decoderStop); });
    // The decoder stops with the job, and when the engine gives up early; a decoder waiting for room
    // in the stream is woken by the cancel.
    auto stopDecoder = [&decoder, &samples] {
        decoder.request_stop();
        samples.cancel();
    };
    std::stop_callback cancelling(stop, stopDecoder);

    SpeechEvents speech;
    speech.started = [&stages] { stages.transcribing({}); };
    speech.progress = [&stages](const SpeechProgress &progress) { stages.transcribing(progress); };
    speech.language = events.language;
    speech.segments = events.segments;
    auto result = engine.transcribe(request, samples, speech, stop);
    // An engine that gives up stops reading, so a decoder waiting for room would never wake;
    // stopping it lets the join at scope exit return.
    if (!result) stopDecoder();
    return result;
}

} // namespace qmr
