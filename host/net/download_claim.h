// An exclusive claim on the temporary file of one download. Fetches of the same URL, and of URLs
// whose temporary names coincide, take turns through it instead of writing into one file at once.
// The claim is an advisory lock on the file itself, so it holds between threads and between two
// running copies of the application alike.
#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "host/base/file_descriptor.h"

namespace qmr {

class DownloadClaim {
public:
    // Opens the file at `path` (creating it when missing, without emptying it) and waits until no
    // other claim holds it. Fails with the system's text, or with "cancelled" when `stop` is
    // requested while it waits (another copy of the application may hold the file for long).
    static std::expected<DownloadClaim, std::string> acquire(const std::filesystem::path &path,
                                                            std::stop_token stop = {});

    int fd() const { return fd_.get(); }
    const std::filesystem::path &path() const { return path_; }
    // Whether this claim brought the file into existence (it was not left by an earlier download).
    bool createdFile() const { return created_; }
    // Removes the file while still holding it; whoever waits for it starts over with a fresh one.
    void discardFile();
    // Closes the file, which ends the claim; answers the system's text when closing fails.
    std::string release();

private:
    DownloadClaim(FileDescriptor fd, std::filesystem::path path, bool created)
        : fd_(std::move(fd)), path_(std::move(path)), created_(created) {}

    FileDescriptor fd_;
    std::filesystem::path path_;
    bool created_;
};

} // namespace qmr
