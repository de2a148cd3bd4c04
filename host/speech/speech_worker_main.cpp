// The offline engine's worker process. The app starts it for its first offline job and talks to it
// over standard input and output (worker_protocol.h); whatever goes wrong in whisper.cpp or ggml (an
// assert, a driver that crashes) ends this process, not the app.
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <ggml.h>

#include "host/speech/worker_loop.h"

namespace {

// ggml's assert message is the worker's last log line, which the app quotes in the job's error.
// (Left to itself, ggml would attach a debugger to print a backtrace first.)
void logAbort(const char *message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
}

} // namespace

int main() {
    ggml_set_abort_callback(logAbort);
    setenv("GGML_NO_BACKTRACE", "1", 1);
    // The conversation keeps a descriptor of its own; anything a library prints on standard output
    // goes to the log instead of into the messages.
    const int messages = ::dup(STDOUT_FILENO);
    if (messages < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    qmr::runWorkerLoop(STDIN_FILENO, messages);
    return 0;
}
