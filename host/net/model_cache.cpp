#include "model_cache.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/base/app_paths.h"
#include "host/base/file_descriptor.h"
#include "host/net/download_claim.h"
#include "host/net/http_client.h"
#include "host/base/os_error.h"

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

    // A whole file is coming: empty what an earlier, broken download left in the file.
    std::string restart(std::uint64_t total) {
        total_ = total;
        throttle_ = ProgressThrottle();
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return lastOsErrorText();
        return {};
    }

    // The rest of the file is coming: it goes after the `offset` bytes the file already holds.
    std::string resumeAt(std::uint64_t offset, std::uint64_t total) {
        total_ = total;
        throttle_ = ProgressThrottle(offset);
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return lastOsErrorText();
        return {};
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

    // Bytes in the file: those of a resumed start included.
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

// What a temporary file holds the start of: the URL, and the server's validator of its content.
struct ResumePoint {
    std::string url;
    std::string validator;
};

std::optional<ResumePoint> readResumePoint(const fs::path &file) {
    std::ifstream in(file);
    ResumePoint point;
    if (!std::getline(in, point.url) || !std::getline(in, point.validator) || point.validator.empty()) return std::nullopt;
    return point;
}

// Resuming is a saving, not a promise: when the note cannot be written, the next fetch starts over.
void writeResumePoint(const fs::path &file, const std::string &url, const std::string &validator) {
    std::ofstream out(file, std::ios::trunc);
    out << url << '\n' << validator << '\n';
}

// A validator that lets the server tell whether its file is still the one whose start we hold: a
// strong ETag, else the time of the last change. Weak ETags may not be used for ranges.
std::optional<std::string> validatorOf(const ResponseHead &head) {
    std::optional<std::string> etag = head.header("ETag");
    if (etag && !etag->empty() && !etag->starts_with("W/") && etag->find('\n') == std::string::npos) return etag;
    std::optional<std::string> modified = head.header("Last-Modified");
    if (modified && !modified->empty() && modified->find('\n') == std::string::npos) return modified;
    return std::nullopt;
}

// The first byte of a partial answer ("Content-Range: bytes 100-199/200" gives 100), or none.
std::optional<std::uint64_t> rangeStart(const ResponseHead &head) {
    std::optional<std::string> range = head.header("Content-Range");
    if (!range || !range->starts_with("bytes ")) return std::nullopt;
    std::uint64_t start = 0;
    const char *first = range->data() + 6, *last = range->data() + range->size();
    auto [end, error] = std::from_chars(first, last, start);
    if (error != std::errc() || end == first || end == last || *end != '-') return std::nullopt;
    return start;
}

// Downloads `url` into the claimed file; answers the number of bytes the file holds in the end. A
// file that holds the start of the same URL, with the server's validator noted beside it, is
// continued with a range request; the server answers the whole file instead when it changed or does
// not serve ranges, and anything odd about its partial answer starts the download over.
std::expected<std::uint64_t, std::string> download(const std::string &url, DownloadClaim &claim,
                                                   const ModelProgress &progress, const ModelFetchOptions &options) {
    const fs::path resumeFile = claim.path().parent_path() / modelResumeName(claim.path().filename().string());
    struct stat st{};
    const std::uint64_t held = ::fstat(claim.fd(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::optional<ResumePoint> resume = held > 0 ? readResumePoint(resumeFile) : std::nullopt;
    if (resume && resume->url != url) resume.reset();

    for (;;) {
        HeaderList headers;
        if (resume) headers = {{"Range", fmt::format("bytes={}-", held)}, {"If-Range", resume->validator}};
        auto client = makeHttpClient(std::nullopt);
        if (!client) return std::unexpected(client.error());
        auto request = buildHttpRequest(std::move(*client), "GET", url, headers);
        if (!request) return std::unexpected(request.error());
        request->stopWhen(options.stop);
        request->failWhenSilentFor(options.silenceLimit);

        CacheFileWriter writer(claim.fd(), progress);
        bool startOver = false;
        ResponseSink sink{
            .head = [&](const ResponseHead &head) -> std::string {
                if (resume && (head.status == 206 || head.status == 416)) {
                    if (head.status == 206 && rangeStart(head) == held)
                        return writer.resumeAt(held, head.length ? held + *head.length : 0);
                    startOver = true;
                    return fmt::format("HTTP {}", head.status);
                }
                if (head.status < 200 || head.status > 299) return fmt::format("HTTP {}", head.status);
                if (std::optional<std::string> validator = validatorOf(head))
                    writeResumePoint(resumeFile, url, *validator);
                else
                    ::unlink(resumeFile.c_str());
                return writer.restart(head.length.value_or(0));
            },
            .data = [&](std::string_view piece) { return writer.accept(piece); },
        };
        auto status = sendStreaming(*request, sink);
        if (!status && startOver) {
            resume.reset();
            continue;
        }
        if (!status) {
            // Keep what arrived in the temporary file; a file this download created and never
            // wrote to (a refused request, a status outside 200-299) is removed again.
            (void)writer.flush();
            if (claim.createdFile() && writer.written() == 0) {
                claim.discardFile();
                ::unlink(resumeFile.c_str());
            }
            return std::unexpected(status.error());
        }
        if (std::string failure = writer.flush(); !failure.empty()) return std::unexpected(failure);
        return writer.written();
    }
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

std::string modelResumeName(std::string_view temporaryName) { return std::string(temporaryName) + "#resume"; }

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

namespace {

// The cache name of a hub URL, or "URL not allowed" for one outside the hub.
std::expected<std::string, std::string> allowedCacheName(const std::string &url, std::string_view hubPrefix) {
    if (!url.starts_with(hubPrefix)) return std::unexpected("URL not allowed");
    std::string name = modelCacheName(url, hubPrefix);
    // These name no file: they would point at the cache folder itself or at its parent.
    if (name.empty() || name == "." || name == "..") return std::unexpected("URL not allowed");
    return name;
}

} // namespace

std::expected<fs::path, std::string> fetchModelFile(const std::string &url, std::string_view hubPrefix,
                                                    const ModelProgress &progress, const ModelFetchOptions &options) {
    auto allowed = allowedCacheName(url, hubPrefix);
    if (!allowed) return std::unexpected(allowed.error());
    const std::string &name = *allowed;

    if (auto dataDir = appDataDir(); !dataDir) return std::unexpected(dataDir.error());
    const fs::path folder = modelsPath();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(osErrorText(ec));

    const fs::path cacheFile = folder / name;
    if (isComplete(cacheFile)) return cacheFile;

    auto claim = DownloadClaim::acquire(folder / modelTemporaryName(name), options.stop);
    if (!claim) return std::unexpected(claim.error());
    // Another fetch may have completed the file while this one waited for the claim.
    if (isComplete(cacheFile)) {
        if (claim->createdFile()) claim->discardFile();
        return cacheFile;
    }

    auto size = download(url, *claim, progress, options);
    if (!size) return std::unexpected(size.error());
    // Renamed while still claimed, so that no waiting fetch starts on the file before it is moved.
    // No fsync first: it would tie every download to the disk's write speed, and a file torn by a
    // power cut can be deleted from the settings screen.
    if (::rename(claim->path().c_str(), cacheFile.c_str()) != 0)
        return std::unexpected(lastOsErrorText());
    ::unlink((folder / modelResumeName(claim->path().filename().string())).c_str());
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

std::expected<std::optional<fs::path>, std::string> setAsideModelFile(const std::string &url, std::string_view hubPrefix) {
    auto name = allowedCacheName(url, hubPrefix);
    if (!name) return std::unexpected(name.error());
    const fs::path file = modelsPath() / *name;
    fs::path aside = file;
    aside += kSetAsideSuffix;
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    if (ec) return std::unexpected(osErrorText(ec));
    return aside;
}

std::expected<void, std::string> clearModelCache() {
    if (auto dataDir = appDataDir(); !dataDir) return std::unexpected(dataDir.error());
    std::error_code ec;
    fs::remove_all(modelsPath(), ec);
    if (ec) return std::unexpected(osErrorText(ec));
    return {};
}

} // namespace qmr
