/*
 * Runs offline jobs in a worker process. The caller's thread, in runOnce, registers a Job under a
 * numbered id, sends the start message and waits on changed_. The worker's reading thread delivers
 * messages through onMessage and settles the Job's outcome on done or failed; onEnded fails every
 * open job when the process ends. A generation counter ties each handler to the worker it was made
 * for, and detachWorker bumps it so that a removed worker's handlers change nothing. A watcher
 * thread ends a worker that has had no job for idleTime after lastActive_. Each worker taken out
 * is destroyed with the mutex released, because its handlers lock the same mutex.
 */
#include "host/speech/speech_worker.h"

#include <optional>

#include "host/base/text_utils.h"
#include "host/speech/worker_process.h"
#include "host/speech/worker_protocol.h"

namespace qmr {

namespace message = worker_message;

// Shared, so that a handler that found the job can still use it after runOnce has erased the id.
// Only the first of done, failed, onEnded or detachWorker sets outcome; each of them checks that
// it is empty first.
struct SpeechWorker::Job {
    std::function<void(const Json &)> onMessage;
    std::optional<std::expected<Json, std::string>> outcome;
    // Messages being handed to `onMessage` right now: the job's caller waits for them.
    int delivering = 0;
    // The worker has said something about the job.
    bool heard = false;
};

// idleWatch_ is the last member declared, so it starts only after options_, the mutex and the
// other state are built.
SpeechWorker::SpeechWorker(Options options)
    : options_(std::move(options)), idleWatch_([this](std::stop_token stop) { endWhenIdle(stop); }) {}

// The watcher is stopped and joined first, so that it cannot detach a worker at the same time as
// end does.
SpeechWorker::~SpeechWorker() {
    idleWatch_.request_stop();
    idleWatch_.join();
    end();
}

std::expected<void, std::string> SpeechWorker::ensureWorker(std::unique_lock<std::mutex> &lock) {
    // A worker whose ended handler has run is taken out and destroyed with the lock released. The
    // loop checks again after relocking, since another caller may have started a worker in the
    // meantime.
    while (worker_ && workerEnded_) {
        // Its reading thread has ended, or is about to: the worker can go.
        std::unique_ptr<WorkerProcess> gone = detachWorker("cancelled");
        lock.unlock();
        gone.reset();
        lock.lock();
    }
    if (worker_) return {};
    // The generation is bumped before the handlers are built, so they capture the new worker's
    // number.
    const unsigned generation = ++generation_;
    WorkerProcess::Handlers handlers;
    handlers.message = [this, generation](const Json &message) { onMessage(generation, message); };
    handlers.ended = [this, generation](const std::string &how) { onEnded(generation, how); };
    auto started = WorkerProcess::start(options_.program, std::move(handlers));
    if (!started) return std::unexpected(started.error());
    worker_ = std::move(*started);
    workerEnded_ = false;
    // Resetting lastActive_ and notifying makes the idle watcher count the idle time from now.
    lastActive_ = std::chrono::steady_clock::now();
    changed_.notify_all();
    return {};
}

std::expected<Json, std::string> SpeechWorker::run(Json start, std::function<void(const Json &)> onMessage,
                                                   std::stop_token stop) {
    auto job = std::make_shared<Job>();
    job->onMessage = std::move(onMessage);
    auto outcome = runOnce(start, job, stop);
    // A worker that was gone before it heard of the job (it died while idle) costs the job nothing:
    // the job goes to a fresh one.
    if (!outcome && outcome.error().starts_with(kEngineStopped) && !job->heard) {
        // The outcome is cleared, otherwise the second runOnce's wait would end at once on the old
        // failure.
        job->outcome.reset();
        outcome = runOnce(start, job, stop);
    }
    return outcome;
}

std::expected<Json, std::string> SpeechWorker::runOnce(Json start, const std::shared_ptr<Job> &job, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (stop.stop_requested()) return std::unexpected("cancelled");
    if (auto ready = ensureWorker(lock); !ready) return std::unexpected("the offline engine could not be started: " + ready.error());
    // Ids are a counter's decimal strings, so a late message for an earlier job cannot match a
    // newer one.
    const std::string id = std::to_string(++nextJob_);
    jobs_[id] = job;
    start["type"] = message::kStart;
    start["job"] = id;
    // A worker that is gone already fails the job from its reading thread.
    worker_->send(start);

    auto ended = [&job] { return job->outcome.has_value(); };
    // The wait returns false when stop is requested before an outcome; the worker is then asked to
    // cancel and gets cancelTime to answer.
    if (!changed_.wait(lock, stop, ended)) {
        // worker_ may already be null here if another thread detached it during the wait.
        if (worker_) worker_->send({{"type", message::kCancel}, {"job", id}});
        if (!changed_.wait_for(lock, options_.cancelTime, ended)) {
            // A worker that does not stop is ended, and its model with it.
            std::unique_ptr<WorkerProcess> stuck = detachWorker("cancelled");
            lock.unlock();
            stuck.reset();
            lock.lock();
        }
    }
    // Waits until no message is still being handed to the caller's onMessage, so the callback
    // never runs after run has returned.
    changed_.wait(lock, [&job] { return job->delivering == 0; });
    jobs_.erase(id);
    lastActive_ = std::chrono::steady_clock::now();
    changed_.notify_all();
    // A stop request wins even over a finished outcome, so the caller sees "cancelled".
    if (stop.stop_requested()) return std::unexpected("cancelled");
    return std::move(*job->outcome);
}

// The job is looked up under the lock, but the callback runs outside it; delivering counts the
// calls in progress so runOnce can wait for them.
void SpeechWorker::onMessage(unsigned generation, const Json &message) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;
        const auto id = message.find("job");
        const auto found = id != message.end() && id->is_string() ? jobs_.find(id->get<std::string>()) : jobs_.end();
        // Messages without a string job id, for an id no longer registered, or for a job that
        // already has an outcome are dropped.
        if (found == jobs_.end() || found->second->outcome) return;
        job = found->second;
        job->heard = true;
        const std::string type = message.value("type", "");
        if (type == message::kDone) {
            job->outcome = message.value("result", Json::object());
            changed_.notify_all();
            return;
        }
        if (type == message::kFailed) {
            job->outcome = std::unexpected(message.value("error", std::string("the offline engine failed")));
            changed_.notify_all();
            return;
        }
        // Counted before the lock is released, so runOnce cannot erase the job and return while
        // this delivery is running.
        ++job->delivering;
    }
    if (job->onMessage) job->onMessage(message);
    std::lock_guard lock(mutex_);
    --job->delivering;
    changed_.notify_all();
}

// Only marks the worker as ended and fails its open jobs; ensureWorker takes the worker out on the
// next run. The error reads kEngineStopped, then how it ended in parentheses, then the last log
// line when there is one.
void SpeechWorker::onEnded(unsigned generation, const std::string &how) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
    workerEnded_ = true;
    const std::string last = worker_ ? worker_->lastLogLine() : std::string();
    const std::string error = std::string(kEngineStopped) + " (" + how + ")" + (last.empty() ? "" : ": " + last);
    for (auto &[id, job] : jobs_) {
        if (!job->outcome) job->outcome = std::unexpected(error);
    }
    changed_.notify_all();
}

// Must be called with the mutex held. It fails the open jobs with jobsError, clears workerEnded_
// for the next worker and hands the process to the caller, to be destroyed after unlocking.
std::unique_ptr<WorkerProcess> SpeechWorker::detachWorker(const std::string &jobsError) {
    for (auto &[id, job] : jobs_) {
        if (!job->outcome) job->outcome = std::unexpected(jobsError);
    }
    // The handlers of the worker taken out find another generation and leave everything alone.
    ++generation_;
    workerEnded_ = false;
    changed_.notify_all();
    return std::move(worker_);
}

void SpeechWorker::end() {
    std::unique_lock lock(mutex_);
    std::unique_ptr<WorkerProcess> ending = detachWorker("cancelled");
    lock.unlock();
    ending.reset();
}

// The first wait runs until a worker exists with no jobs. The second waits until idleTime after
// lastActive_ unless a job arrives, the worker goes, or lastActive_ moves. E.g. with 2 min, a job
// that ended at t leaves the worker to be ended at t + 2 min if nothing else comes.
void SpeechWorker::endWhenIdle(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!changed_.wait(lock, stop, [this] { return worker_ && jobs_.empty(); })) break;
        const auto since = lastActive_;
        const bool busy = changed_.wait_until(lock, stop, since + options_.idleTime, [&] {
            return !jobs_.empty() || !worker_ || lastActive_ != since;
        });
        // busy means the predicate ended the wait early, so the loop starts over and waits for the
        // next idle spell.
        if (busy || stop.stop_requested()) continue;
        std::unique_ptr<WorkerProcess> idle = detachWorker("cancelled");
        lock.unlock();
        idle.reset();
        lock.lock();
    }
}

int SpeechWorker::workerPid() const {
    std::lock_guard lock(mutex_);
    // Also -1 once the worker's ended handler has run, even before the worker is taken out.
    return worker_ && !workerEnded_ ? worker_->pid() : -1;
}

} // namespace qmr
