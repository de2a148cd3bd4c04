#include "host/media/child_process.h"

#include <array>
#include <cerrno>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/base/file_descriptor.h"
#include "host/base/os_error.h"
#include "host/base/spawn_actions.h"

extern char **environ;

namespace qmr {

namespace {

// A pipe whose ends are closed on exec, so that a child started by another thread at the same
// time cannot inherit them and keep this pipe open.
struct Pipe {
    FileDescriptor readEnd, writeEnd;
};

std::expected<void, std::string> openPipe(Pipe &pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(lastOsErrorText());
    pipe.readEnd = FileDescriptor(fds[0]);
    pipe.writeEnd = FileDescriptor(fds[1]);
    return {};
}

// Reads both pipes until both are closed; answers "", the system's text, or "cancelled" once `stop`
// is requested (looked at every 200 ms while the child is silent).
std::string collect(int outFd, int errFd, std::string &out, std::string &err, const std::stop_token &stop) {
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string *, 2> sinks{&out, &err};
    std::array<char, 64 * 1024> buffer;
    int open = 2;
    const int wait = stop.stop_possible() ? 200 : -1;
    while (open > 0) {
        if (stop.stop_requested()) return "cancelled";
        if (::poll(fds.data(), fds.size(), wait) < 0) {
            if (errno == EINTR) continue;
            return lastOsErrorText();
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1; // poll skips negative descriptors
                --open;
            }
        }
    }
    return {};
}

} // namespace

std::expected<ProcessOutput, std::string> runProcess(const std::filesystem::path &program,
                                                     const std::vector<std::string> &arguments, std::stop_token stop) {
    Pipe in, out, err;
    if (auto ok = openPipe(in); !ok) return std::unexpected(ok.error());
    if (auto ok = openPipe(out); !ok) return std::unexpected(ok.error());
    if (auto ok = openPipe(err); !ok) return std::unexpected(ok.error());
    // Standard input is a pipe nobody writes to, so the child finds it empty whatever the
    // system's /dev/null happens to be (in some sandboxes it is an ordinary file with content).
    in.writeEnd.reset();

    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), in.readEnd.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err.writeEnd.get(), STDERR_FILENO);

    std::string programText = program.string();
    std::vector<char *> argv;
    argv.push_back(programText.data());
    std::vector<std::string> args = arguments; // posix_spawn takes non-const strings
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (int rc = ::posix_spawn(&pid, programText.c_str(), actions.get(), nullptr, argv.data(), environ); rc != 0)
        return std::unexpected(osErrorText(rc));
    // Only the child may hold the write ends now, so the reads end when it closes them.
    out.writeEnd.reset();
    err.writeEnd.reset();

    ProcessOutput result;
    std::string readError =
        collect(out.readEnd.get(), err.readEnd.get(), result.standardOutput, result.standardError, stop);
    // A stopped run's child is ended here, so that no process outlives the call.
    if (!readError.empty()) ::kill(pid, SIGKILL);
    // Closing the read ends lets a child that is still writing fail instead of blocking forever.
    out.readEnd.reset();
    err.readEnd.reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(lastOsErrorText());
    }
    if (!readError.empty()) return std::unexpected(readError);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace qmr
