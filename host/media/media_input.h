// Where the built-in decoder reads its bytes: an open file, or a block of memory (the fuzz target).
// The methods follow the decoding library's I/O callbacks: counts on success, negative AVERROR
// codes on failure, AVERROR_EOF at the end. One input serves one decode on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qmr {

class MediaInput {
public:
    virtual ~MediaInput() = default;

    // Up to `size` bytes into `buffer`: the number read, AVERROR_EOF at the end, or an error code.
    virtual int read(std::uint8_t *buffer, int size) = 0;
    // Moves the read position as lseek does (SEEK_SET, SEEK_CUR, SEEK_END); the new position, or
    // an error code.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    // Total size in bytes.
    virtual std::int64_t size() const = 0;

    // The system's text for an error code that a failed read returned (" (os error N)" form),
    // or "" for any other code. The library passes such failures on as bare codes; this keeps
    // the system's wording for them.
    std::string osErrorFor(int code) const { return code == failedReadCode_ ? failedReadText_ : std::string(); }

protected:
    int failedReadCode_ = 0;
    std::string failedReadText_;
};

class FileInput final : public MediaInput {
public:
    // Opens a regular file for reading. Otherwise answers nullptr with the reason in `error`: the
    // system's text, "Is a directory (os error 21)" for a folder, or "not a regular file".
    static std::unique_ptr<FileInput> open(const std::string &path, std::string &error);
    ~FileInput() override;
    FileInput(const FileInput &) = delete;
    FileInput &operator=(const FileInput &) = delete;

    int read(std::uint8_t *buffer, int size) override;
    std::int64_t seek(std::int64_t offset, int whence) override;
    std::int64_t size() const override { return size_; }

private:
    FileInput(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    int fd_;
    std::int64_t size_;
};

// Reads from bytes that the caller keeps alive for the input's lifetime.
class MemoryInput final : public MediaInput {
public:
    MemoryInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(static_cast<std::int64_t>(size)) {}

    int read(std::uint8_t *buffer, int size) override;
    std::int64_t seek(std::int64_t offset, int whence) override;
    std::int64_t size() const override { return size_; }

private:
    const std::uint8_t *data_;
    std::int64_t size_;
    std::int64_t position_ = 0;
};

} // namespace qmr
