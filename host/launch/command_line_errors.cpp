#include "host/launch/command_line_errors.h"

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace qmr {

namespace {

std::atomic<FILE *> ownErrors{nullptr};

} // namespace

void silenceForeignDiagnostics() {
    std::fflush(stderr);
    int original = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original < 0) return;
    FILE *stream = ::fdopen(original, "w");
    if (!stream) {
        ::close(original);
        return;
    }
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0 || ::dup2(nowhere, STDERR_FILENO) < 0) {
        if (nowhere >= 0) ::close(nowhere);
        std::fclose(stream);
        return;
    }
    ::close(nowhere);
    // Line by line, as a terminal's standard error would be.
    std::setvbuf(stream, nullptr, _IOLBF, 0);
    ownErrors.store(stream);
}

FILE *commandLineErrors() {
    FILE *stream = ownErrors.load();
    return stream ? stream : stderr;
}

} // namespace qmr
