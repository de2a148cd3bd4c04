#include "download_claim.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "host/os_error.h"

namespace qmr {

std::expected<DownloadClaim, std::string> DownloadClaim::acquire(const std::filesystem::path &path) {
    for (;;) {
        bool created = true;
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd && errno == EEXIST) {
            created = false;
            fd = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
            if (!fd && errno == ENOENT) continue; // removed between the two opens
        }
        if (!fd) return std::unexpected(lastOsErrorText());

        while (::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) return std::unexpected(lastOsErrorText());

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
