#include "model_cache.h"

#include <cerrno>
#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/app_paths.h"
#include "host/file_descriptor.h"
#include "host/net/download_claim.h"
#include "host/net/http_client.h"
#include "host/os_error.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

// Progress advances in steps of this size on every connection, so that events land at the same
// positions however the network happens to cut the body.
constexpr std::size_t kWritePiece = 64 * 1024;

bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

bool isComplete(const fs::path &file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Writes a response body into the claimed temporary file and reports the progress of it. The
// body is counted in pieces of kWritePiece bytes, whatever sizes the network delivers: whole pieces
// go to the file straight from the network's buffer, a remainder waits for the next delivery.
class CacheFileWriter {
public:
    CacheFileWriter(int fd, const ModelProgress &progress) : fd_(fd), progress_(progress) {
        pending_.reserve(kWritePiece);
    }

    // The response was accepted: empty what an earlier, broken download left in the file.
    std::string start(std::uint64_t total) {
        total_ = total;
        return ::ftruncate(fd_, 0) == 0 ? std::string() : lastOsErrorText();
    }

    std::string accept(std::string_view data) {
        if (!pending_.empty()) {
            std::size_t take = std::min(kWritePiece - pending_.size(), data.size());
            pending_.append(data.substr(0, take));
            data.remove_prefix(take);
            if (pending_.size() < kWritePiece) return {};
            if (std::string failure = flush(); !failure.empty()) return failure;
        }
        const std::size_t whole = data.size() - data.size() % kWritePiece;
        if (std::string failure = write(data.substr(0, whole)); !failure.empty()) return failure;
        pending_.assign(data.substr(whole));
        return {};
    }

    // Writes what waits for a full piece (at the end of the body, or before giving up).
    std::string flush() {
        std::string failure = write(pending_);
        pending_.clear();
        return failure;
    }

    std::uint64_t written() const { return throttle_.loaded(); }

private:
    std::string write(std::string_view bytes) {
        if (std::string failure = writeAll(fd_, bytes); !failure.empty()) return failure;
        for (std::size_t at = 0; at < bytes.size(); at += kWritePiece)
            if (throttle_.add(std::min(kWritePiece, bytes.size() - at))) progress_(throttle_.loaded(), total_);
        return {};
    }

    int fd_;
    const ModelProgress &progress_;
    std::uint64_t total_ = 0;
    std::string pending_;
    ProgressThrottle throttle_;
};

// Downloads `url` into the claimed file; answers the number of bytes written.
std::expected<std::uint64_t, std::string> download(const std::string &url, DownloadClaim &claim,
                                                   const ModelProgress &progress) {
    // No time limit: a large model on a slow line may take as long as it takes.
    auto client = makeHttpClient(std::nullopt);
    if (!client) return std::unexpected(client.error());
    auto request = buildHttpRequest(std::move(*client), "GET", url, {});
    if (!request) return std::unexpected(request.error());

    CacheFileWriter writer(claim.fd(), progress);
    ResponseSink sink{
        .head = [&](std::uint16_t status, std::optional<std::uint64_t> length) {
            if (status < 200 || status > 299) return fmt::format("HTTP {}", status);
            return writer.start(length.value_or(0));
        },
        .data = [&](std::string_view piece) { return writer.accept(piece); },
    };
    auto status = sendStreaming(*request, sink);
    if (!status) {
        // Keep what arrived in the temporary file; a file this download created and never
        // wrote to (a refused request, a status outside 200-299) is removed again.
        (void)writer.flush();
        if (claim.createdFile() && writer.written() == 0) claim.discardFile();
        return std::unexpected(status.error());
    }
    if (std::string failure = writer.flush(); !failure.empty()) return std::unexpected(failure);
    return writer.written();
}

} // namespace

std::string modelCacheName(std::string_view url, std::string_view hubPrefix) {
    if (!hubPrefix.empty())
        while (url.starts_with(hubPrefix)) url.remove_prefix(hubPrefix.size());
    std::string name;
    name.reserve(url.size());
    for (unsigned char c : url) {
        if (isAsciiAlnum(c) || c == '-' || c == '.') name += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80) name += '_'; // one "_" per character, not per UTF-8 byte
    }
    return name;
}

std::string modelTemporaryName(std::string_view cacheName) {
    std::size_t dot = cacheName.rfind('.');
    std::string name(dot == std::string_view::npos || dot == 0 ? cacheName : cacheName.substr(0, dot));
    name += ".part";
    // A file that is itself named "*.part" must not be downloaded in place, where a broken download
    // would sit under the cache name and count as complete.
    if (name == cacheName) name += ".part";
    return name;
}

bool ProgressThrottle::add(std::uint64_t length) {
    loaded_ += length;
    if (loaded_ - lastReported_ <= kProgressStep) return false;
    lastReported_ = loaded_;
    return true;
}

std::expected<fs::path, std::string> fetchModelFile(const std::string &url, std::string_view hubPrefix,
                                                    const ModelProgress &progress) {
    if (!url.starts_with(hubPrefix)) return std::unexpected("URL not allowed");
    const std::string name = modelCacheName(url, hubPrefix);
    // These name no file: they would point at the cache folder itself or at its parent.
    if (name.empty() || name == "." || name == "..") return std::unexpected("URL not allowed");

    if (auto dataDir = appDataDir(); !dataDir) return std::unexpected(dataDir.error());
    const fs::path folder = modelsPath();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(osErrorText(ec));

    const fs::path cacheFile = folder / name;
    if (isComplete(cacheFile)) return cacheFile;

    auto claim = DownloadClaim::acquire(folder / modelTemporaryName(name));
    if (!claim) return std::unexpected(claim.error());
    // Another fetch may have completed the file while this one waited for the claim.
    if (isComplete(cacheFile)) {
        if (claim->createdFile()) claim->discardFile();
        return cacheFile;
    }

    auto size = download(url, *claim, progress);
    if (!size) return std::unexpected(size.error());
    // Renamed while still claimed, so that no waiting fetch starts on the file before it is moved.
    // No fsync first: it would tie every download to the disk's write speed, and a file torn by a
    // power cut can be deleted from the settings screen.
    if (::rename(claim->path().c_str(), cacheFile.c_str()) != 0)
        return std::unexpected(lastOsErrorText());
    claim->release();
    progress(*size, *size);
    return cacheFile;
}

std::expected<std::uint64_t, std::string> modelCacheSize() {
    if (auto dataDir = appDataDir(); !dataDir) return std::unexpected(dataDir.error());
    const fs::path folder = modelsPath();
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) return 0;

    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(osErrorText(ec));
    std::uint64_t total = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat entry{};
        if (::lstat(it->path().c_str(), &entry) != 0) continue;
        if (!S_ISDIR(entry.st_mode)) total += static_cast<std::uint64_t>(entry.st_size);
    }
    return total;
}

std::expected<void, std::string> clearModelCache() {
    if (auto dataDir = appDataDir(); !dataDir) return std::unexpected(dataDir.error());
    std::error_code ec;
    fs::remove_all(modelsPath(), ec);
    if (ec) return std::unexpected(osErrorText(ec));
    return {};
}

} // namespace qmr
