/*
 * Tests SpeechEngine end to end against a synthetic tiny model, written once per suite into a
 * temporary folder, with FedStream threads that push a noise sound into a SampleStream while the
 * engine reads from it. The first test checks language detection, streamed segments with words,
 * progress and stats, then runs again on the same engine to show that the model stays held. The
 * second checks that transcribing in pieces through a stream smaller than the sound matches a
 * recorded transcript. The third measures how soon a cancel ends a run.
 */
#include "host/speech/speech_engine.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/speech/file_transcription.h"
#include "host/speech/speech_test_support.h"
#include "host/speech/synthetic_model.h"
#include "host/speech/transcript_comparison.h"
#include "host/speech/worker_protocol.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::FedStream;
using testing::testSound;

// folder_ is allocated in SetUpTestSuite and deleted in TearDownTestSuite, so every test in the
// suite shares one folder and one model file.
class SpeechEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the folder name keeps test processes that run at the same time from
        // writing over each other's model.
        folder_ = new fs::path(fs::temp_directory_path() / ("qmr-speech-" + std::to_string(::getpid())));
        fs::create_directories(*folder_);
        // The file name contains "tiny", so the engine picks the tiny alignment heads and turns
        // DTW word timings on; the tests rely on this when they expect words in every segment.
        ASSERT_TRUE(writeSyntheticModel(model(), *syntheticShape("tiny")));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
    }
    static fs::path model() { return *folder_ / "ggml-tiny-q8_0.bin"; }

    static fs::path *folder_;
};
fs::path *SpeechEngineTest::folder_ = nullptr;

// Segment starts may not fall back, but segments may overlap, because `last` is the previous start
// and not its end. Each segment must lie inside the sound, carry text and words, and hold its
// words within its own bounds.
void expectOrderedInside(const std::vector<SpeechSegment> &segments, double duration) {
    double last = 0;
    for (const SpeechSegment &segment : segments) {
        EXPECT_GE(segment.start, last);
        EXPECT_LE(segment.start, segment.end);
        EXPECT_LE(segment.end, duration);
        EXPECT_FALSE(segment.text.empty());
        ASSERT_FALSE(segment.words.empty());
        for (const TimedWord &word : segment.words) {
            EXPECT_GE(word.start, segment.start);
            EXPECT_LE(word.end, segment.end);
        }
        last = segment.start;
    }
}

TEST_F(SpeechEngineTest, DetectsTheLanguageAndWritesTimedSegmentsWithWordsAsTheSoundArrives) {
    FedStream sound(testSound(65), kStreamSamples);
    SpeechEngine engine;
    std::vector<double> progress;
    std::vector<SpeechSegment> streamed;
    std::string heard;
    bool started = false;
    SpeechEvents events;
    events.started = [&] { started = true; };
    std::vector<double> positions;
    events.progress = [&](const SpeechProgress &reached) {
        progress.push_back(reached.percent);
        positions.push_back(reached.position);
        EXPECT_DOUBLE_EQ(reached.duration, 65);
        // The position must be the same share of the 65 s as the percent, e.g. 50 % gives 32.5 s.
        EXPECT_NEAR(reached.position, reached.percent / 100 * 65, 1e-9);
    };
    events.language = [&](const std::string &language) { heard = language; };
    events.segments = [&](const std::vector<SpeechSegment> &found) { streamed.insert(streamed.end(), found.begin(), found.end()); };
    auto result = engine.transcribe({model().string(), "auto", false, 2}, sound.stream(), events, {});
    ASSERT_TRUE(result) << result.error();

    EXPECT_TRUE(started);
    EXPECT_EQ(result->language, "en");
    EXPECT_EQ(heard, "en");
    EXPECT_DOUBLE_EQ(result->duration, 65);
    // Three windows of five segments of eighteen tokens, the last window cut where the sound ends.
    ASSERT_GE(result->segments.size(), 11u);
    EXPECT_EQ(streamed.size(), result->segments.size());
    expectOrderedInside(result->segments, 65);
    EXPECT_EQ(result->segments.front().words.size(), 18u);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_DOUBLE_EQ(positions.back(), 65);

    // The run's figures: a fresh load, a detection, and the three windows' encoder and tokens.
    const SpeechStats &stats = result->stats;
    EXPECT_EQ(stats.threads, 2);
    EXPECT_GT(stats.loadSeconds, 0);
    EXPECT_GT(stats.detectionSeconds, 0);
    EXPECT_EQ(stats.windows, 3);
    // 11 segments of 18 tokens each give 198 tokens.
    EXPECT_GE(stats.tokens, 11 * 18);
    EXPECT_GT(stats.encoderMsPerWindow, 0);
    EXPECT_GT(stats.decoderMsPerToken, 0);
    // The same model path makes hold return at once, so loadSeconds stays 0. The language is
    // given, so detection is skipped and detectionSeconds stays 0.
    FedStream again(testSound(65), kStreamSamples);
    auto second = engine.transcribe({model().string(), "en", false, 2}, again.stream(), {}, {});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->stats.loadSeconds, 0);
    EXPECT_EQ(second->stats.detectionSeconds, 0);
}

TEST_F(SpeechEngineTest, PiecesOfAStreamSmallerThanTheSoundGiveWhatTheWholeSoundGave) {
    // 200 s in pieces of 70 s through a stream that holds 150 s: the decoder waits for the engine,
    // each piece starts where the last kept segment ended, and the text, times and words are the
    // ones the engine wrote when it held the whole sound (recorded then).
    SpeechRequest request{model().string(), "en", false, 2};
    // 70 s at 16 kHz is 1,120,000 samples a piece. The 150-s stream holds 2,400,000 samples, less
    // than the 3,200,000 of the whole sound.
    request.pieceSamples = 70 * 16000;
    FedStream sound(testSound(200), 150 * 16000);
    SpeechEngine engine;
    auto result = engine.transcribe(request, sound.stream(), {}, {});
    ASSERT_TRUE(result) << result.error();
    expectOrderedInside(result->segments, 200);
    // Each segment begins within 0.05 s of where the one before it ended, so no stretch of sound
    // is lost or repeated between pieces.
    for (std::size_t i = 1; i < result->segments.size(); ++i)
        EXPECT_NEAR(result->segments[i].start, result->segments[i - 1].end, 0.05);
    testing::expectSameTranscript(testing::recordedTranscript("pieces70")["segments"], segmentsJson(result->segments));
}

TEST_F(SpeechEngineTest, CancelStopsTheRunWithinASecondInTheMiddleOfAWindow) {
    FedStream sound(testSound(120), kStreamSamples);
    SpeechEngine engine;
    std::stop_source stop;
    // The canceller thread stores its clock ticks here and the test thread reads them, hence the
    // atomic.
    std::atomic<Clock::rep> requested{0};
    std::jthread canceller;
    SpeechEvents events;
    // The first window's text arrives as the second window begins; a moment later that window's
    // encoder is at work.
    events.segments = [&](const std::vector<SpeechSegment> &) {
        // Only the first segments event starts the canceller; later events find it already
        // running.
        if (canceller.joinable()) return;
        canceller = std::jthread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            requested = Clock::now().time_since_epoch().count();
            stop.request_stop();
        });
    };
    auto result = engine.transcribe({model().string(), "en", false, 2}, sound.stream(), events, stop.get_token());
    const auto ended = Clock::now().time_since_epoch().count();
    // This assert makes sure the failure comes from the cancel and not from a run that ended or
    // failed on its own.
    ASSERT_TRUE(stop.stop_requested());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    // The time from the stop request to the return of transcribe must stay under a second.
    EXPECT_LT(std::chrono::nanoseconds(ended - requested.load()), std::chrono::seconds(1));
}

} // namespace
} // namespace qmr
