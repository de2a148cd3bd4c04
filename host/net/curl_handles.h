// Small owning wrappers for the handles the network code holds: a curl easy handle, a curl header
// list and a POSIX file descriptor. Each closes what it owns exactly once, on every path.
#pragma once

#include <memory>
#include <utility>

#include <curl/curl.h>
#include <unistd.h>

namespace qmr {

struct CurlEasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Initialises libcurl's global state once per process (thread-safe), then makes a new easy handle;
// null when libcurl cannot make one.
CurlEasy newCurlEasy();

// A curl_slist that grows by appending lines and frees itself.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    CurlHeaderList(CurlHeaderList &&other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
    CurlHeaderList &operator=(CurlHeaderList &&other) noexcept {
        std::swap(head_, other.head_);
        return *this;
    }
    CurlHeaderList(const CurlHeaderList &) = delete;
    CurlHeaderList &operator=(const CurlHeaderList &) = delete;
    ~CurlHeaderList() { curl_slist_free_all(head_); }

    // False when libcurl could not copy the line (out of memory); the list is unchanged then.
    bool append(const char *line) {
        curl_slist *grown = curl_slist_append(head_, line);
        if (!grown) return false;
        head_ = grown;
        return true;
    }
    curl_slist *get() const { return head_; }

private:
    curl_slist *head_ = nullptr;
};

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { close(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports close's own result (0, or -1 with errno set).
    int close() {
        int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_ = -1;
};

} // namespace qmr
