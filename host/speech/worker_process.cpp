/*
 * Starts a worker program with a socket pair as its standard input and output and a pipe as its
 * standard error, and puts everything shared into a State that a reading thread uses. That thread
 * polls both descriptors, passes each complete JSON line to the message handler and each log line
 * to the app's standard error, and once the messages end (and the log ends or a second passes)
 * reaps the child and calls the ended handler. The destructor shuts down the worker's input, waits
 * for finished, kills the child if it takes too long, then joins the thread; send serialises its
 * writers with a separate mutex.
 */
#include "host/speech/worker_process.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/base/file_descriptor.h"
#include "host/base/os_error.h"
#include "host/base/spawn_actions.h"
#include "host/base/text_utils.h"
#include "host/speech/json_lines.h"

// posix_spawn is given environ so the worker inherits the app's environment.
extern char **environ;

namespace qmr {

namespace {

using Clock = std::chrono::steady_clock;

// How long a worker whose messages have ended may take to close its log and exit.
constexpr auto kEndingTime = std::chrono::seconds(1);
// How long a worker asked to end may take before it is killed.
constexpr auto kStopTime = std::chrono::seconds(2);

std::string describeEnd(int status) {
    // Example: a child ended by signal 9 gives "signal 9, " followed by strsignal's text; a normal
    // exit with 1 gives "exit code 1"; any other status is given raw.
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status)) + ", " + ::strsignal(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// Takes the complete lines out of `pending`, in order.
template <typename Use>
void takeLines(std::string &pending, Use &&use) {
    // Lines are passed as views into pending and the consumed prefix is erased once at the end, so
    // use must not keep a view: "a\nbc" passes "a" and leaves "bc".
    std::size_t begin = 0;
    for (std::size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1)
        use(std::string_view(pending).substr(begin, end - begin));
    pending.erase(0, begin);
}

} // namespace

struct WorkerProcess::State {
    pid_t pid = -1;
    FileDescriptor socket;
    FileDescriptor log;
    Handlers handlers;
    std::thread reader;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string lastLogLine;
    bool finished = false;
    std::mutex sending;

    // Every line is echoed, blank or not; only a non-blank line replaces lastLogLine, made valid
    // UTF-8 and written under mutex because lastLogLine() reads it from other threads.
    void keepLogLine(std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
        std::lock_guard lock(mutex);
        lastLogLine = lossyUtf8(std::string(line));
    }

    void readUntilEnd() {
        std::array<pollfd, 2> fds{{{socket.get(), POLLIN, 0}, {log.get(), POLLIN, 0}}};
        std::array<std::string, 2> pending;
        std::array<char, 64 * 1024> buffer;
        std::optional<Clock::time_point> ending;
        // Reading goes on while either descriptor is still open.
        while (fds[0].fd >= 0 || fds[1].fd >= 0) {
            int wait = -1;
            if (fds[0].fd < 0) {
                // The messages ended: the worker is going, and its log closes with it.
                if (!ending) ending = Clock::now() + kEndingTime;
                wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*ending - Clock::now()).count());
                if (wait <= 0) break;
            }
            // A poll failure other than EINTR ends all reading.
            if (::poll(fds.data(), fds.size(), wait) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                // Only the poll entry is cleared; socket and log still hold their descriptors.
                if (n <= 0) {
                    fds[i].fd = -1; // poll skips negative descriptors
                    continue;
                }
                pending[i].append(buffer.data(), static_cast<std::size_t>(n));
                if (i == 0) {
                    takeLines(pending[0], [this](std::string_view line) {
                        // Lines that are not JSON objects are dropped.
                        const Json message = Json::parse(line, nullptr, false);
                        if (message.is_object() && handlers.message) handlers.message(message);
                    });
                } else {
                    takeLines(pending[1], [this](std::string_view line) { keepLogLine(line); });
                }
            }
        }
        // A last log line without a newline is still kept.
        if (!pending[1].empty()) keepLogLine(pending[1]);
        // The child is reaped before ended runs so the handler can be given how it ended.
        const std::string how = reap();
        if (handlers.ended) handlers.ended(how);
        std::lock_guard lock(mutex);
        // finished is set only after the ended handler returns, so the destructor's wait also
        // covers that handler; hence the destructor must not hold a lock the handler takes.
        finished = true;
        changed.notify_all();
    }

    // Polls every 10 ms for up to kEndingTime; a child still running then is killed and waited for
    // with blocking waitpid, retried on EINTR.
    std::string reap() {
        int status = 0;
        const auto deadline = Clock::now() + kEndingTime;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return describeEnd(status);
    }
};

std::expected<std::unique_ptr<WorkerProcess>, std::string> WorkerProcess::start(const std::filesystem::path &program,
                                                                               Handlers handlers) {
    int pair[2];
    // SOCK_CLOEXEC and O_CLOEXEC keep these descriptors out of other spawned children; the dup2
    // copies made in the worker don't carry the flag, so it keeps its standard input, output and
    // error.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::unexpected(lastOsErrorText());
    FileDescriptor ours(pair[0]), theirs(pair[1]);
    int logPipe[2];
    if (::pipe2(logPipe, O_CLOEXEC) != 0) return std::unexpected(lastOsErrorText());
    FileDescriptor logRead(logPipe[0]), logWrite(logPipe[1]);

    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), logWrite.get(), STDERR_FILENO);
    const std::string path = program.string();
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(failed) rather
    // than lastOsErrorText.
    if (const int failed = ::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv, environ); failed != 0)
        return std::unexpected(std::string(::strerror(failed)) + ": " + lossyUtf8(path));

    auto state = std::make_shared<State>();
    state->pid = pid;
    state->socket = std::move(ours);
    state->log = std::move(logRead);
    state->handlers = std::move(handlers);
    // The thread holds a raw pointer; State outlives it because the destructor joins the thread
    // before state_ is released.
    state->reader = std::thread([raw = state.get()] { raw->readUntilEnd(); });
    return std::unique_ptr<WorkerProcess>(new WorkerProcess(std::move(state)));
}

WorkerProcess::WorkerProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

WorkerProcess::~WorkerProcess() {
    ::shutdown(state_->socket.get(), SHUT_WR);
    {
        std::unique_lock lock(state_->mutex);
        // If finished doesn't arrive within kStopTime the child is killed; the reading thread then
        // sees the messages end, reaps it and sets finished, so the join below returns.
        if (!state_->changed.wait_for(lock, kStopTime, [this] { return state_->finished; })) ::kill(state_->pid, SIGKILL);
    }
    state_->reader.join();
}

bool WorkerProcess::send(const Json &message) {
    const std::string line = jsonLine(message);
    // send may take only part of the line, so it loops; the sending mutex keeps lines from
    // different threads whole.
    std::lock_guard lock(state_->sending);
    std::string_view rest = line;
    while (!rest.empty()) {
        // MSG_NOSIGNAL: a worker that is gone is an answer here, not a signal that ends the app.
        const ssize_t n = ::send(state_->socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Zero or an error such as a closed peer means the worker can no longer be reached.
        if (n <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string WorkerProcess::lastLogLine() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastLogLine;
}

pid_t WorkerProcess::pid() const { return state_->pid; }

} // namespace qmr
