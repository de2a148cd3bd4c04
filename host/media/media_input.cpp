#include "host/media/media_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

#include "host/base/os_error.h"

namespace qmr {

namespace {

// The position `offset` from `whence`, or -1 when `whence` is not one of lseek's or the sum
// does not fit (offsets come from the file's own fields and may be absurd).
std::int64_t resolveSeek(std::int64_t offset, int whence, std::int64_t current, std::int64_t size) {
    std::int64_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = current; break;
    case SEEK_END: base = size; break;
    default: return -1;
    }
    std::int64_t target;
    return __builtin_add_overflow(base, offset, &target) ? -1 : target;
}

} // namespace

std::unique_ptr<FileInput> FileInput::open(const std::string &path, std::string &error) {
    // Non-blocking, so that a named pipe cannot hold the open; it is refused just below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = lastOsErrorText();
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        error = lastOsErrorText();
    else if (S_ISDIR(st.st_mode))
        error = osErrorText(EISDIR);
    else if (!S_ISREG(st.st_mode))
        error = "not a regular file";
    if (!error.empty()) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileInput>(new FileInput(fd, static_cast<std::int64_t>(st.st_size)));
}

FileInput::~FileInput() { ::close(fd_); }

int FileInput::read(std::uint8_t *buffer, int size) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno == EINTR) continue;
        int code = errno;
        failedReadCode_ = AVERROR(code);
        failedReadText_ = osErrorText(code);
        return failedReadCode_;
    }
}

std::int64_t FileInput::seek(std::int64_t offset, int whence) {
    off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return position < 0 ? AVERROR(errno) : static_cast<std::int64_t>(position);
}

int MemoryInput::read(std::uint8_t *buffer, int size) {
    if (position_ >= size_) return AVERROR_EOF;
    std::int64_t n = std::min<std::int64_t>(size, size_ - position_);
    std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return static_cast<int>(n);
}

std::int64_t MemoryInput::seek(std::int64_t offset, int whence) {
    std::int64_t target = resolveSeek(offset, whence, position_, size_);
    if (target < 0) return AVERROR(EINVAL);
    position_ = target;
    return position_;
}

} // namespace qmr
