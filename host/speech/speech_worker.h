// The offline engine as the app sees it: jobs run in the engine's worker process (worker_protocol.h),
// started for the first job and kept while jobs come (the model stays loaded from one to the next),
// ended when it has been idle for a while, on `end`, and with this object. If the worker stops in the
// middle of a job (a crash, an abort in whisper.cpp, a kill), that job fails with a message that says
// so and quotes the worker's last log line; the next job starts a fresh worker. A worker found gone
// before it said anything about a job (it died while idle) is replaced, and the job goes on.
//
// Threads: any method from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "host/command_table.h"

namespace qmr {

class WorkerProcess;

// How a job's failure begins when the worker stopped under it.
inline constexpr const char *kEngineStopped = "The offline engine stopped unexpectedly";

class SpeechWorker {
public:
    struct Options {
        std::filesystem::path program;
        // How long the worker stays without a job before it ends.
        std::chrono::milliseconds idleTime = std::chrono::minutes(2);
        // How long a cancelled job may take to end before its worker is killed.
        std::chrono::milliseconds cancelTime = std::chrono::seconds(3);
    };

    explicit SpeechWorker(Options options);
    ~SpeechWorker();
    SpeechWorker(const SpeechWorker &) = delete;
    SpeechWorker &operator=(const SpeechWorker &) = delete;

    // Runs one job: `start` is the start message without its job id. `onMessage` receives the job's
    // progress, language and segments messages (on the worker's reading thread). Answers the result,
    // or the error: "cancelled" once `stop` is requested.
    std::expected<Json, std::string> run(Json start, std::function<void(const Json &)> onMessage, std::stop_token stop);
    // Ends the worker now, and the model it holds with it; jobs that run fail with "cancelled".
    void end();
    // The worker's process id, or -1 when none runs (for tests).
    int workerPid() const;

private:
    struct Job;

    std::expected<Json, std::string> runOnce(Json start, const std::shared_ptr<Job> &job, std::stop_token stop);
    std::expected<void, std::string> ensureWorker(std::unique_lock<std::mutex> &lock);
    void onMessage(unsigned generation, const Json &message);
    void onEnded(unsigned generation, const std::string &how);
    // Takes the worker out under the lock, to be destroyed after it is released.
    std::unique_ptr<WorkerProcess> detachWorker(const std::string &jobsError);
    void endWhenIdle(std::stop_token stop);

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::unique_ptr<WorkerProcess> worker_;
    // Counts the workers started; a handler of an earlier one finds it changed.
    unsigned generation_ = 0;
    bool workerEnded_ = false;
    unsigned nextJob_ = 0;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::chrono::steady_clock::time_point lastActive_;
    std::jthread idleWatch_;
};

} // namespace qmr
