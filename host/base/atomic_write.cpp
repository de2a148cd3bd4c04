/*
 * Writes whole files through a uniquely named temporary sibling that is filled, flushed and then
 * renamed over the target; temporarySibling supplies the name and writeAtomic does the writing.
 */
#include "host/base/atomic_write.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include "host/base/file_descriptor.h"
#include "host/base/os_error.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

// Shared by all threads, so no two writes in this process draw the same tag; the pid in the tag
// keeps different processes apart.
std::atomic<unsigned> writeCounter{0};

} // namespace

fs::path temporarySibling(const fs::path &target) {
    std::string name = target.filename().string();
    std::string ext = fileExtension(name);
    std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
    std::string tag = fmt::format("{}-{}", ::getpid(), writeCounter.fetch_add(1));
    return target.parent_path() / fmt::format("{}.{}.{}.tmp", stem, ext, tag);
}

VoidResult writeAtomic(const fs::path &target, std::string_view bytes, mode_t mode) {
    const fs::path temp = temporarySibling(target);
    {
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (!fd) return std::unexpected(lastOsErrorText());
        if (auto failure = writeAll(fd.get(), bytes); !failure.empty()) return std::unexpected(failure);
        // Flush before the rename so that a crash cannot leave a renamed but empty file.
        if (::fsync(fd.get()) != 0 || fd.reset() != 0) return std::unexpected(lastOsErrorText());
    }
    // rename replaces the target in one step, so a reader sees the old file or the new one. On
    // failure the temporary file is removed so it does not linger beside the target.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        std::string failure = lastOsErrorText();
        std::error_code ignored;
        fs::remove(temp, ignored);
        return std::unexpected(failure);
    }
    return {};
}

} // namespace qmr
