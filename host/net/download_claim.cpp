#include "download_claim.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "host/base/os_error.h"

namespace qmr {

namespace {

// Takes the lock, waiting for it; a wait that can be stopped asks again every 50 ms.
std::string lockFile(int fd, const std::stop_token &stop) {
    if (!stop.stop_possible()) {
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return lastOsErrorText();
        return {};
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno != EWOULDBLOCK && errno != EINTR) return lastOsErrorText();
        if (stop.stop_requested()) return "cancelled";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

std::expected<DownloadClaim, std::string> DownloadClaim::acquire(const std::filesystem::path &path,
                                                                std::stop_token stop) {
    for (;;) {
        bool created = true;
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd && errno == EEXIST) {
            created = false;
            fd = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
            if (!fd && errno == ENOENT) continue; // removed between the two opens
        }
        if (!fd) return std::unexpected(lastOsErrorText());

        if (std::string failure = lockFile(fd.get(), stop); !failure.empty()) return std::unexpected(failure);

        // The holder we waited for may have renamed the file into the cache or removed it; then the
        // lock is on a file that no longer has this name, and the claim starts over.
        struct stat held{}, named{};
        if (::fstat(fd.get(), &held) != 0) return std::unexpected(lastOsErrorText());
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return DownloadClaim(std::move(fd), path, created);
    }
}

void DownloadClaim::discardFile() { ::unlink(path_.c_str()); }

std::string DownloadClaim::release() { return fd_.reset() == 0 ? std::string() : lastOsErrorText(); }

} // namespace qmr
