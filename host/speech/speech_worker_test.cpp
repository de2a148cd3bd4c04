/*
 * Runs the speech worker end to end against the real worker program. Each test's fixture writes a
 * synthetic tiny model into the model cache and two WAV files (65 s and 180 s), then registers the
 * speech commands over one SpeechWorker, SpeechJobs and CommandTable, exactly as the app would
 * call them. A WatchingHost records every event and can hook the first segments event, so a test
 * can kill the worker or cancel while the long sound's later windows are still being worked on.
 * The tests cover matching a recorded transcript, recovering from a killed worker, reporting a
 * ggml assert, how fast a cancel takes effect, and the idle worker shutting down.
 */
#include "host/speech/speech_worker.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "host/base/app_paths.h"
#include "host/base/test_support.h"
#include "host/media/peak_cache.h"
#include "host/speech/speech_commands.h"
#include "host/speech/speech_jobs.h"
#include "host/speech/speech_test_support.h"
#include "host/speech/synthetic_model.h"
#include "host/speech/transcript_comparison.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Records the events, and lets a test act on one as it is sent.
class WatchingHost : public testing::RecordingHost {
public:
    // Called after each event is recorded, on whichever thread emits it; when empty, events are
    // only recorded.
    std::function<void(std::string_view name, const Json &payload)> watch;
    // Recording comes first, so a watch that inspects events() already sees the one being sent.
    void emitEvent(std::string_view name, const Json &payload) override {
        RecordingHost::emitEvent(name, payload);
        if (watch) watch(name, payload);
    }
};

class SpeechWorkerTest : public ::testing::Test {
protected:
    // The models directory must exist before writeSyntheticModel opens its file there, and the
    // commands are registered last so they bind to members that are fully set up.
    void SetUp() override {
        fs::create_directories(modelsPath());
        ASSERT_TRUE(writeSyntheticModel(tinyModel(), *syntheticShape("tiny")));
        testing::writeWav(shortSound(), testing::testSound(65, 12));
        // The 180-s sound spans several 30-s windows, so an action taken at the first segments
        // still has work left to interrupt; the 65-s one is what the duration checks expect.
        testing::writeWav(longSound(), testing::testSound(180));
        registerSpeechCommands(table_, worker_, jobs_);
    }

    // The file sits inside modelsPath(), which is what makes it count as a file of the model
    // cache.
    fs::path tinyModel() const { return modelsPath() / "ggml-tiny-q8_0.bin"; }
    fs::path shortSound() const { return home_.path() / "short.wav"; }
    fs::path longSound() const { return home_.path() / "long.wav"; }

    // Returns the job's final reply; the tests use it directly, so the call returns only once the
    // job has ended.
    Reply transcribe(const fs::path &sound, const fs::path &model, const std::string &job = "j1") {
        return runCommand(*table_.find("transcribe_local"),
                          Json{{"job", job}, {"path", sound.string()}, {"model", model.string()}, {"language", "auto"}}, host_);
    }
    // The reply's value is true when a running job was found and cancelled; it is false for a job
    // that has already finished.
    Reply cancel(const std::string &job) { return runCommand(*table_.find("transcribe_local_cancel"), Json{{"job", job}}, host_); }

    // Acts once, when the job's first text arrives (its second window is then at work).
    void onFirstSegments(std::function<void()> act) {
        // The flag is shared and atomic because the std::function may be copied and called from
        // the emitting thread; exchange lets act run only once, however many segments events
        // follow.
        host_.watch = [this, act = std::move(act), done = std::make_shared<std::atomic<bool>>(false)](std::string_view name, const Json &) {
            if (name == "qmr://speech-segments" && !done->exchange(true)) act();
        };
    }

    testing::ScratchHome home_;
    // The 500 ms is the idle time after which the worker (and its loaded model) is ended, as the
    // last test waits for.
    SpeechWorker worker_{{QMR_WORKER_PROGRAM, std::chrono::milliseconds(500)}};
    SpeechJobs jobs_;
    CommandTable table_;
    WatchingHost host_;
};

TEST_F(SpeechWorkerTest, AJobInTheWorkerAnswersWhatTheEngineWroteInTheAppAndCachesThePeaks) {
    const fs::path outside = home_.path() / "ggml-tiny-q8_0.bin";
    fs::copy_file(tinyModel(), outside);
    // A copy of a valid model outside the cache is refused before any work starts.
    EXPECT_EQ(transcribe(shortSound(), outside).message(), "not a file of the model cache");

    Reply reply = transcribe(shortSound(), tinyModel());
    ASSERT_TRUE(reply.ok()) << reply.message();
    const Json recorded = testing::recordedTranscript("command");
    EXPECT_EQ(reply.value()["language"], recorded["language"]);
    EXPECT_NEAR(reply.value()["duration"].get<double>(), 65, 0.01);
    testing::expectSameTranscript(recorded["segments"], reply.value()["segments"]);
    EXPECT_GT(reply.value()["stats"]["windows"].get<int>(), 0);

    std::vector<std::string> stages;
    std::size_t streamed = 0;
    double reached = 0;
    // Consecutive progress events with the same stage are folded, so stages lists each stage once
    // in the order it was entered.
    for (const auto &[name, payload] : host_.events()) {
        if (name == "qmr://speech-progress" && (stages.empty() || stages.back() != payload["stage"])) stages.push_back(payload["stage"]);
        // While transcribing, the time reached in the sound comes with the percentage.
        if (name == "qmr://speech-progress" && payload.contains("duration")) {
            EXPECT_NEAR(payload["duration"].get<double>(), 65, 0.01);
            // Position must never move backwards between progress events.
            EXPECT_GE(payload["position"].get<double>(), reached);
            reached = payload["position"].get<double>();
        }
        if (name == "qmr://speech-segments" && payload["job"] == "j1") streamed += payload["segments"].size();
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"decoding", "transcribing"})) << "the stage never goes back";
    EXPECT_NEAR(reached, 65, 0.01);
    // Every segment in the reply must also have been streamed as an event, with none missing and
    // none extra.
    EXPECT_EQ(streamed, reply.value()["segments"].size());
    EXPECT_FALSE(cancel("j1").value().get<bool>());
    // The waveform's peaks were summarised on the way.
    EXPECT_TRUE(PeakCache::inAppData().load(shortSound().string(), *fileStamp(shortSound())));
}

TEST_F(SpeechWorkerTest, AKilledWorkerFailsItsJobAndTheNextJobRunsInAFreshOne) {
    int killed = -1;
    onFirstSegments([&] {
        // This runs on the first segments event, while the job is still running, so the kill hits
        // the worker in the middle of a job.
        killed = worker_.workerPid();
        ::kill(killed, SIGKILL);
    });
    Reply crashed = transcribe(longSound(), tinyModel());
    ASSERT_FALSE(crashed.ok());
    // rfind at position 0 returning 0 means the message begins with kEngineStopped.
    EXPECT_EQ(crashed.message().rfind(kEngineStopped, 0), 0u) << crashed.message();
    EXPECT_NE(crashed.message().find("signal 9"), std::string::npos) << crashed.message();

    // Cleared so that events from the next jobs no longer go to a callback that captures the
    // previous test state.
    host_.watch = nullptr;
    Reply next = transcribe(shortSound(), tinyModel(), "j2");
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_NE(worker_.workerPid(), killed);

    // A worker that dies while idle is replaced for the next job, which knows nothing of it.
    ::kill(worker_.workerPid(), SIGKILL);
    // This job starts with no worker running and must start a new one by itself, without reporting
    // the earlier death.
    Reply afterIdleDeath = transcribe(shortSound(), tinyModel(), "j3");
    EXPECT_TRUE(afterIdleDeath.ok()) << afterIdleDeath.message();
}

TEST_F(SpeechWorkerTest, AModelThatMakesWhisperAssertIsAJobErrorThatQuotesTheAssert) {
    // Seven heads do not divide the width: whisper.cpp loads the file, then ggml asserts on the
    // first window's shapes.
    const fs::path broken = modelsPath() / "ggml-tiny-broken.bin";
    // Width 384 with 7 heads: 384/7 is not whole, so the model loads but the attention shapes
    // fail.
    ASSERT_TRUE(writeSyntheticModel(broken, {384, 7, 4}));
    Reply failed = transcribe(shortSound(), broken);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message().rfind(kEngineStopped, 0), 0u) << failed.message();
    EXPECT_NE(failed.message().find("GGML_ASSERT"), std::string::npos) << failed.message();
    // A crash from the bad model leaves nothing behind, so a job with the good model right after
    // it succeeds.
    EXPECT_TRUE(transcribe(shortSound(), tinyModel(), "j2").ok());
}

TEST_F(SpeechWorkerTest, ACancelEndsTheJobWithinASecondAndAnIdleWorkerEnds) {
    std::atomic<Clock::rep> requested{0};
    std::jthread canceller;
    onFirstSegments([&] {
        // The cancel runs on its own thread so the watch callback returns at once; the jthread
        // joins when canceller goes out of scope.
        canceller = std::jthread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Stored as steady-clock ticks in an atomic because it is written on the canceller
            // thread and read here after the reply.
            requested = Clock::now().time_since_epoch().count();
            EXPECT_TRUE(cancel("j1").value().get<bool>());
        });
    });
    Reply reply = transcribe(longSound(), tinyModel());
    const auto ended = Clock::now().time_since_epoch().count();
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), "cancelled");
    // The time measured runs from the moment the cancel was requested to the moment transcribe
    // returned.
    EXPECT_LT(std::chrono::nanoseconds(ended - requested.load()), std::chrono::seconds(1));

    // Half a second without a job, and the worker (with its model) is gone.
    EXPECT_GT(worker_.workerPid(), 0);
    // Polls every 50 ms for up to 5 s until the pid becomes -1, which means no worker process is
    // alive.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (worker_.workerPid() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(worker_.workerPid(), -1);
}

} // namespace
} // namespace qmr
