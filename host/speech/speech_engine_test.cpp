#include "host/speech/speech_engine.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <whisper.h>

#include "host/base/app_paths.h"
#include "host/base/test_support.h"
#include "host/speech/speech_commands.h"
#include "host/speech/speech_jobs.h"
#include "host/speech/synthetic_model.h"
#include "host/speech/whisper_pieces.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Quiet, then a noise as loud as speech: the model hears whatever it hears in it.
std::vector<float> testSound(double seconds, double quietSeconds = 2) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    std::uint32_t state = 12345;
    for (std::size_t i = static_cast<std::size_t>(quietSeconds * 16000); i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        samples[i] = static_cast<float>(static_cast<std::int32_t>(state >> 8) % 4000) / 20000.0f;
    }
    return samples;
}

class SpeechEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("qmr-speech-" + std::to_string(::getpid())));
        fs::create_directories(*folder_);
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

TEST_F(SpeechEngineTest, DetectsTheLanguageAndWritesTimedSegmentsWithWordsAsItGoes) {
    const std::vector<float> sound = testSound(65);
    SpeechEngine engine;
    std::vector<double> progress;
    std::vector<SpeechSegment> streamed;
    std::string heard;
    SpeechEvents events;
    events.progress = [&](double percent) { progress.push_back(percent); };
    events.language = [&](const std::string &language) { heard = language; };
    events.segments = [&](const std::vector<SpeechSegment> &found) { streamed.insert(streamed.end(), found.begin(), found.end()); };
    auto result = engine.transcribe({model().string(), "auto", false, 2}, sound, events, {});
    ASSERT_TRUE(result) << result.error();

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

    // The run's figures: a fresh load, a detection, and the three windows' encoder and tokens.
    const SpeechStats &stats = result->stats;
    EXPECT_EQ(stats.threads, 2);
    EXPECT_GT(stats.loadSeconds, 0);
    EXPECT_GT(stats.detectionSeconds, 0);
    EXPECT_EQ(stats.windows, 3);
    EXPECT_GE(stats.tokens, 11 * 18);
    EXPECT_GT(stats.encoderMsPerWindow, 0);
    EXPECT_GT(stats.decoderMsPerToken, 0);
    auto again = engine.transcribe({model().string(), "en", false, 2}, sound, {}, {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->stats.loadSeconds, 0);
    EXPECT_EQ(again->stats.detectionSeconds, 0);
}

TEST_F(SpeechEngineTest, LongSoundInPiecesLosesNothingAtTheSeams) {
    // Pieces of 70 s over 100 s of sound: the second piece starts where the first's last kept
    // segment ends, and segments run on without a gap or a repeat.
    const std::vector<float> sound = testSound(100);
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    whisper_context *context = whisper_init_from_file_with_params(model().c_str(), params);
    ASSERT_NE(context, nullptr);
    auto whole = transcribePieces(context, sound, {"en", false, 2}, {}, {});
    auto pieces = transcribePieces(context, sound, {"en", false, 2, false, 70 * 16000}, {}, {});
    whisper_free(context);
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(pieces) << pieces.error();
    expectOrderedInside(*pieces, 100);
    for (std::size_t i = 1; i < pieces->size(); ++i) EXPECT_NEAR((*pieces)[i].start, (*pieces)[i - 1].end, 0.05);
    EXPECT_NEAR(pieces->back().end, whole->back().end, 0.05);
}

TEST_F(SpeechEngineTest, CancelStopsTheRunWithinASecondInTheMiddleOfAWindow) {
    const std::vector<float> sound = testSound(120);
    SpeechEngine engine;
    std::stop_source stop;
    std::atomic<Clock::rep> requested{0};
    std::jthread canceller;
    SpeechEvents events;
    // The first window's text arrives as the second window begins; a moment later that window's
    // encoder is at work.
    events.segments = [&](const std::vector<SpeechSegment> &) {
        if (canceller.joinable()) return;
        canceller = std::jthread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            requested = Clock::now().time_since_epoch().count();
            stop.request_stop();
        });
    };
    auto result = engine.transcribe({model().string(), "en", false, 2}, sound, events, stop.get_token());
    const auto ended = Clock::now().time_since_epoch().count();
    ASSERT_TRUE(stop.stop_requested());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_LT(std::chrono::nanoseconds(ended - requested.load()), std::chrono::seconds(1));
}

TEST_F(SpeechEngineTest, CommandsLoadOnlyModelsOfTheCacheAndAnswerTheTranscript) {
    testing::ScratchHome home;
    const fs::path cached = modelsPath() / "ggml-tiny-q8_0.bin";
    fs::create_directories(cached.parent_path());
    fs::copy_file(model(), cached);
    const fs::path wav = home.path() / "sound.wav";
    {
        const std::vector<float> sound = testSound(35);
        std::ofstream out(wav, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
        const auto bytes = static_cast<std::uint32_t>(sound.size() * 2);
        out.write("RIFF", 4); u32(36 + bytes); out.write("WAVEfmt ", 8); u32(16); u16(1); u16(1);
        u32(16000); u32(32000); u16(2); u16(16); out.write("data", 4); u32(bytes);
        for (float v : sound) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
    }
    SpeechEngine engine;
    SpeechJobs jobs;
    CommandTable table;
    registerSpeechCommands(table, engine, jobs);
    testing::RecordingHost host;
    auto run = [&](const fs::path &modelFile) {
        return runCommand(*table.find("transcribe_local"),
                          Json{{"job", "j1"}, {"path", wav.string()}, {"model", modelFile.string()}, {"task", "translate"}},
                          host);
    };

    Reply outside = run(model());
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.message(), "not a file of the model cache");

    Reply reply = run(cached);
    ASSERT_TRUE(reply.ok()) << reply.message();
    EXPECT_EQ(reply.value()["language"], "en");
    EXPECT_NEAR(reply.value()["duration"].get<double>(), 35, 0.01);
    ASSERT_GE(reply.value()["segments"].size(), 5u);
    EXPECT_TRUE(reply.value()["segments"][0]["words"].is_array());
    EXPECT_GT(reply.value()["stats"]["windows"].get<int>(), 0);
    bool decoding = false, segments = false;
    for (const auto &[name, payload] : host.events()) {
        if (name == "qmr://speech-progress" && payload["stage"] == "decoding") decoding = true;
        if (name == "qmr://speech-segments" && payload["job"] == "j1") segments = true;
    }
    EXPECT_TRUE(decoding);
    EXPECT_TRUE(segments);
    EXPECT_FALSE(runCommand(*table.find("transcribe_local_cancel"), Json{{"job", "j1"}}, host).value().get<bool>());
}

} // namespace
} // namespace qmr
