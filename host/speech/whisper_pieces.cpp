#include "host/speech/whisper_pieces.h"

#include <algorithm>
#include <cstdint>

#include <whisper.h>

#include "host/base/text_utils.h"

namespace qmr {

namespace {

// whisper.cpp counts time in hundredths of a second; a hundredth is 160 samples.
constexpr std::size_t kSamplesPerTick = 160;
constexpr double kSecondsPerTick = 0.01;

struct PieceRun {
    const PieceOptions &options;
    const SpeechEvents &events;
    std::stop_token stop;
    std::vector<SpeechSegment> &segments;
    double &reported;
    std::size_t total;
    std::size_t start;
    std::size_t length;
    // Segments that end after this (samples from the piece's start) are left to the next piece.
    std::size_t keepUntil;
    bool ended = false;
    std::size_t resumeAt = 0;
    // Segments of this piece already looked at.
    int seen = 0;
    // Where whisper.cpp keeps the run's segments, known once the first window begins.
    whisper_context *context = nullptr;
    whisper_state *state = nullptr;
    PieceCounts *counts = nullptr;
};

// Reports the samples done from the sound's start, unless that is no further than reported before.
void report(PieceRun &run, double done) {
    const double total = static_cast<double>(run.total);
    const double percent = std::min(done / total * 100, 100.0);
    if (percent <= run.reported) return;
    run.reported = percent;
    if (run.events.progress) run.events.progress({percent, std::min(done, total) / 16000, total / 16000});
}

SpeechSegment readSegment(const PieceRun &run, whisper_context *context, whisper_state *state, int index) {
    const double offset = static_cast<double>(run.start) / 16000;
    const double duration = static_cast<double>(run.total) / 16000;
    auto inside = [duration](double time) { return std::clamp(time, 0.0, duration); };
    SpeechSegment segment;
    segment.start = inside(offset + whisper_full_get_segment_t0_from_state(state, index) * kSecondsPerTick);
    segment.end = std::max(segment.start, inside(offset + whisper_full_get_segment_t1_from_state(state, index) * kSecondsPerTick));
    segment.text = lossyUtf8(whisper_full_get_segment_text_from_state(state, index));

    const whisper_token endOfText = whisper_token_eot(context);
    std::vector<TimedToken> tokens;
    const int count = whisper_full_n_tokens_from_state(state, index);
    for (int i = 0; i < count; ++i) {
        const whisper_token_data data = whisper_full_get_token_data_from_state(state, index, i);
        if (data.id >= endOfText) continue;
        const bool byDtw = run.options.wordsByDtw && data.t_dtw >= 0;
        const double start = offset + (byDtw ? data.t_dtw : data.t0) * kSecondsPerTick;
        const double end = byDtw ? -1 : offset + data.t1 * kSecondsPerTick;
        tokens.push_back({whisper_full_get_token_text_from_state(context, state, index, i), start, end});
    }
    // DTW gives the moment a token is heard: it lasts until the next one is.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].end < 0) tokens[i].end = i + 1 < tokens.size() ? tokens[i + 1].start : segment.end;
    }
    if (run.counts) run.counts->tokens += static_cast<int>(tokens.size());
    segment.words = groupWords(tokens, segment.start, segment.end);
    for (TimedWord &word : segment.words) word.text = lossyUtf8(word.text);
    return segment;
}

// Takes the segments whisper.cpp has finished since the last look. With DTW word timings a
// window's segments are complete only after its last one is found, so they are taken when the
// next window begins, and at the end of the run.
void takeSegments(PieceRun &run, whisper_context *context, whisper_state *state) {
    const int count = whisper_full_n_segments_from_state(state);
    std::vector<SpeechSegment> found;
    for (int &i = run.seen; i < count && !run.ended; ++i) {
        const auto end = static_cast<std::size_t>(std::max<std::int64_t>(0, whisper_full_get_segment_t1_from_state(state, i)));
        if (end * kSamplesPerTick > run.keepUntil) {
            run.ended = true;
            run.resumeAt = static_cast<std::size_t>(std::max<std::int64_t>(0, whisper_full_get_segment_t0_from_state(state, i))) * kSamplesPerTick;
            break;
        }
        SpeechSegment segment = readSegment(run, context, state, i);
        if (segment.text.find_first_not_of(" \t\n") == std::string::npos) continue;
        found.push_back(std::move(segment));
    }
    if (found.empty()) return;
    run.segments.insert(run.segments.end(), found.begin(), found.end());
    if (run.events.segments) run.events.segments(found);
    report(run, found.back().end * 16000);
}

void onProgress(whisper_context *, whisper_state *, int percent, void *data) {
    PieceRun &run = *static_cast<PieceRun *>(data);
    report(run, static_cast<double>(run.start) + static_cast<double>(run.length) * percent / 100);
}

bool stopRequested(void *data) { return static_cast<PieceRun *>(data)->stop.stop_requested(); }

bool mayEncode(whisper_context *context, whisper_state *state, void *data) {
    PieceRun &run = *static_cast<PieceRun *>(data);
    run.context = context;
    run.state = state;
    if (run.counts) ++run.counts->windows;
    takeSegments(run, context, state);
    return !run.stop.stop_requested();
}

whisper_full_params pieceParams(PieceRun &run) {
    // Greedy decoding, with whisper.cpp's fallback to higher temperatures when a window's text
    // repeats itself or is too unlikely.
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = run.options.threads;
    params.language = run.options.language == "auto" ? nullptr : run.options.language.c_str();
    params.detect_language = false;
    params.translate = run.options.translate;
    // Each window is heard on its own: conditioned on the text before it, one misheard window
    // tends to repeat itself through the windows after it. (`no_context` alone is not enough:
    // whisper.cpp still carries a window's text into the next one unless no past text may be taken.)
    params.no_context = true;
    params.n_max_text_ctx = 0;
    params.token_timestamps = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    params.progress_callback = onProgress;
    params.progress_callback_user_data = &run;
    params.abort_callback = stopRequested;
    params.abort_callback_user_data = &run;
    params.encoder_begin_callback = mayEncode;
    params.encoder_begin_callback_user_data = &run;
    return params;
}

} // namespace

std::expected<std::vector<SpeechSegment>, std::string> transcribePieces(whisper_context *context,
                                                                        SampleStream &samples,
                                                                        const PieceOptions &options,
                                                                        const SpeechEvents &events,
                                                                        std::stop_token stop,
                                                                        PieceCounts *counts) {
    // A piece must fit in the stream with the sample that tells whether more follow.
    if (options.pieceSamples >= samples.capacity()) return std::unexpected("the pieces are longer than the sample stream");
    std::vector<SpeechSegment> segments;
    double reported = 0;
    std::size_t start = 0;
    for (;;) {
        // One sample past the piece tells whether it is the last.
        const std::size_t arrived = samples.waitFor(start + options.pieceSamples + 1, stop);
        if (stop.stop_requested()) return std::unexpected("cancelled");
        if (auto failure = samples.failure()) return std::unexpected(*failure);
        if (arrived <= start) break;
        const std::size_t length = std::min(options.pieceSamples, arrived - start);
        const bool last = samples.ended() && start + length >= arrived;
        // Until the end has arrived, times are held inside the length the decoder announced (or
        // what arrived, if more): only the last piece's times can run past the sound's end.
        const std::size_t total = last ? arrived : samples.estimatedLength();
        // The last piece keeps everything: its final window may be timed past the sound's end.
        PieceRun run{options, events, stop, segments, reported, total, start, length,
                     last ? SIZE_MAX : length - kPieceOverlap};
        run.counts = counts;
        whisper_full_params params = pieceParams(run);
        const int failed = whisper_full(context, params, samples.data(start), static_cast<int>(length));
        if (stop.stop_requested()) return std::unexpected("cancelled");
        if (failed == 0 && run.state) takeSegments(run, run.context, run.state);
        if (failed != 0) return std::unexpected("the transcription failed (whisper.cpp error " + std::to_string(failed) + ")");
        if (last) break;
        start += run.ended ? std::max<std::size_t>(run.resumeAt, kSamplesPerTick) : run.keepUntil;
        samples.release(start);
    }
    const double seconds = static_cast<double>(samples.arrived()) / 16000;
    if (events.progress && reported < 100) events.progress({100, seconds, seconds});
    return segments;
}

} // namespace qmr
