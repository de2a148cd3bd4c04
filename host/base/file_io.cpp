#include "host/base/file_io.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/file_descriptor.h"
#include "host/base/memory_hints.h"
#include "host/base/os_error.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

// Reads the whole file into `out` (a std::string or a byte vector); answers a failure text or "".
template <class Buffer> std::string readInto(const std::filesystem::path &path, Buffer &out) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return lastOsErrorText();
    const int fd = file.get();

    struct stat st{};
    if (::fstat(fd, &st) != 0) return lastOsErrorText();
    // Regular files are read straight into a buffer of their size; anything else grows as it comes.
    std::size_t filled = 0;
    std::size_t capacity = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
    out.reserve(capacity);
    adviseLargePages(out.data(), capacity);
    out.resize(capacity);
    for (;;) {
        if (filled == out.size()) out.resize(out.size() * 2);
        ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastOsErrorText();
        }
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return {};
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> readWholeFile(const std::filesystem::path &path) {
    std::vector<std::uint8_t> bytes;
    if (auto failure = readInto(path, bytes); !failure.empty()) return std::unexpected(failure);
    return bytes;
}

std::expected<std::string, std::string> readTextFile(const std::filesystem::path &path) {
    std::string text;
    if (auto failure = readInto(path, text); !failure.empty()) return std::unexpected(failure);
    if (!isValidUtf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

} // namespace qmr
