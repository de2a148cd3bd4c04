// Small owning wrappers for libcurl's handles: an easy handle and a header list. Each frees what it
// owns exactly once, on every path. (Files are held by host/file_descriptor.h.)
#pragma once

#include <memory>
#include <utility>

#include <curl/curl.h>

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

} // namespace qmr
