/*
 * Runs the engine worker: runWorkerLoop reads the input, cuts it into lines, and handle parses
 * each line and passes start requests to JobQueue::add and cancel requests to JobQueue::cancel.
 * JobQueue's runner thread takes requests in arrival order, transcribes each with the one
 * SpeechEngine it owns, and sends progress, language, segment and final messages through a
 * MessageWriter that it shares with the reading thread. One mutex guards the waiting queue, the
 * running job's name, the stop source and the closed flag; close, called when input ends, cancels
 * everything and joins the runner.
 */
#include "host/speech/worker_loop.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "host/base/file_descriptor.h"
#include "host/speech/file_transcription.h"
#include "host/speech/json_lines.h"
#include "host/speech/speech_engine.h"
#include "host/speech/worker_protocol.h"

namespace qmr {

namespace {

namespace message = worker_message;

struct JobRequest {
    std::string job;
    std::string path;
    SpeechRequest speech;
};

// Messages from two threads (the jobs' and the reader's), a whole line at a time.
class MessageWriter {
public:
    explicit MessageWriter(int fd) : fd_(fd) {}

    // The line is built before the lock is taken, so only the write is serialised, and lines from
    // the two threads are never interleaved.
    void send(const Json &message) {
        const std::string line = jsonLine(message);
        std::lock_guard lock(mutex_);
        // The app is gone when this fails: the input ends too, and the loop with it.
        (void)writeAll(fd_, line);
    }

private:
    int fd_;
    std::mutex mutex_;
};

class JobQueue {
public:
    // runner_ is declared last, so every other member is constructed before the thread starts
    // calling run.
    explicit JobQueue(MessageWriter &out) : out_(out), runner_([this] { run(); }) {}
    ~JobQueue() { close(); }

    void add(JobRequest request) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(request));
        changed_.notify_all();
    }

    // A running job is only asked to stop, and its own final message comes from run; a waiting job
    // is removed and answered "cancelled" here. A name matching nothing does nothing.
    void cancel(const std::string &job) {
        std::lock_guard lock(mutex_);
        if (running_ == job) stop_.request_stop();
        std::erase_if(waiting_, [&](const JobRequest &request) {
            if (request.job != job) return false;
            fail(job, "cancelled");
            return true;
        });
    }

    // Cancels everything and waits for the running job to end.
    void close() {
        {
            std::lock_guard lock(mutex_);
            // With closed_ set, next returns nullopt, so the runner leaves its loop as soon as the
            // running job ends.
            closed_ = true;
            stop_.request_stop();
            for (const JobRequest &request : waiting_) fail(request.job, "cancelled");
            waiting_.clear();
            changed_.notify_all();
        }
        // The runner is no longer joinable after the first join, so the destructor's close after
        // runWorkerLoop's close only repeats the flags.
        if (runner_.joinable()) runner_.join();
    }

private:
    void fail(const std::string &job, const std::string &error) {
        out_.send({{"type", message::kFailed}, {"job", job}, {"error", error}});
    }

    std::optional<JobRequest> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
        if (closed_) return std::nullopt;
        JobRequest request = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = request.job;
        // Each job gets a new stop source, so a stop requested for the previous job never reaches
        // this one.
        stop_ = std::stop_source();
        return request;
    }

    void run() {
        while (std::optional<JobRequest> request = next()) {
            std::stop_token stop;
            {
                std::lock_guard lock(mutex_);
                // The token is taken under the lock because cancel and close touch stop_ from the
                // reading thread.
                stop = stop_.get_token();
            }
            out_.send(transcribe(*request, stop));
            std::lock_guard lock(mutex_);
            // running_ is cleared only after the final message is sent, so a cancel arriving until
            // then only requests stop on this job's token.
            running_.reset();
        }
    }

    Json transcribe(const JobRequest &request, std::stop_token stop) {
        const std::string &job = request.job;
        FileTranscriptionEvents events;
        events.progress = [this, &job](std::string_view stage, const SpeechProgress &progress) {
            Json update{{"type", message::kProgress}, {"job", job}, {"stage", stage}, {"pct", progress.percent}};
            if (progress.duration > 0) {
                update["position"] = progress.position;
                update["duration"] = progress.duration;
            }
            out_.send(update);
        };
        events.language = [this, &job](const std::string &language) {
            out_.send({{"type", message::kLanguage}, {"job", job}, {"language", language}});
        };
        events.segments = [this, &job](const std::vector<SpeechSegment> &segments) {
            out_.send({{"type", message::kSegments}, {"job", job}, {"segments", segmentsJson(segments)}});
        };
        // The events send each update as it happens; the returned message is the job's last, sent
        // by run.
        auto result = transcribeFile(engine_, request.path, request.speech, events, stop);
        if (!result) return {{"type", message::kFailed}, {"job", job}, {"error", result.error()}};
        return {{"type", message::kDone}, {"job", job}, {"result", resultJson(*result)}};
    }

    MessageWriter &out_;
    SpeechEngine engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<JobRequest> waiting_;
    std::optional<std::string> running_;
    std::stop_source stop_;
    bool closed_ = false;
    std::thread runner_;
};

// A missing key and a non-string value both give an empty string, so a start request lacking
// fields is still queued, with empty fields.
std::string text(const Json &message, const char *key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A request the app sent; anything else (the app never sends it) is ignored.
void handle(const std::string &line, JobQueue &jobs) {
    // Parsing with exceptions off yields a discarded value on bad JSON, which is not an object, so
    // malformed lines are ignored.
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object()) return;
    const std::string type = text(request, "type");
    if (type == message::kCancel) {
        jobs.cancel(text(request, "job"));
    } else if (type == message::kStart) {
        JobRequest job{text(request, "job"), text(request, "path"), {}};
        job.speech.modelPath = text(request, "model");
        job.speech.language = text(request, "language");
        // Any task other than exactly "translate", including none, leaves translate false.
        job.speech.translate = text(request, "task") == "translate";
        jobs.add(std::move(job));
    }
}

} // namespace

void runWorkerLoop(int input, int output) {
    MessageWriter out(output);
    JobQueue jobs(out);
    std::string pending;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(input, buffer, sizeof buffer);
        // EINTR retries; end of input or any other read error leaves the loop, and close then
        // cancels all jobs.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Bytes wait in pending until a newline arrives, so a line split across reads is handled
        // whole: "a\nb" handles "a" and keeps "b". Bytes after the last newline at end of input
        // are never handled.
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            handle(pending.substr(0, end), jobs);
    }
    jobs.close();
}

} // namespace qmr
