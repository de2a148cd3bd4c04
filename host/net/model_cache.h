// The model cache: files of the model hub, downloaded once into "models" in the application data
// folder and answered from there afterwards. A file under its cache name is always complete; a
// download in progress, or one that broke off, lives in a temporary file beside it, and the next
// fetch of the same URL goes on from the bytes already there when the server allows it.
//
// Threads: any function may run on any thread; concurrent fetches coordinate through the
// temporary file (see download_claim.h), nothing is kept in memory between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qmr {

inline constexpr std::uint64_t kProgressStep = 2'000'000;

// The file name of a hub URL in the cache: the hub prefix removed from its start (as often as it
// repeats) and every character other than an ASCII letter, digit, "-" or "." turned into one "_".
std::string modelCacheName(std::string_view url, std::string_view hubPrefix);

// The name a download is written under before it is complete: the cache name's extension replaced
// by "part" (config.json → config.part), or ".part" appended when there is no extension.
std::string modelTemporaryName(std::string_view cacheName);

// The file beside a temporary file that remembers which URL it holds the start of and the server's
// validator of that content (its ETag or Last-Modified), so that a later fetch may ask for the rest.
// Its name holds a "#", which no cache name does.
std::string modelResumeName(std::string_view temporaryName);

// Decides when a download reports its progress: once more than kProgressStep bytes have arrived
// since the last report (or since the start).
class ProgressThrottle {
public:
    // `start` bytes were there before (a resumed download): they count as loaded and reported.
    explicit ProgressThrottle(std::uint64_t start = 0) : loaded_(start), lastReported_(start) {}

    // Counts `length` more bytes; true when a report is due now.
    bool add(std::uint64_t length);
    std::uint64_t loaded() const { return loaded_; }

private:
    std::uint64_t loaded_ = 0;
    std::uint64_t lastReported_ = 0;
};

// Called with the bytes written so far and the declared length (0 when the server declares none).
using ModelProgress = std::function<void(std::uint64_t loaded, std::uint64_t total)>;

struct ModelFetchOptions {
    // Ends the download, or the wait for another fetch of the same file, with "cancelled"; what
    // arrived stays in the temporary file for the next fetch.
    std::stop_token stop;
    // A download that receives nothing for this long fails. A whole download has no time limit:
    // a large model on a slow line takes as long as it takes.
    std::chrono::milliseconds silenceLimit{std::chrono::seconds(60)};
};

// The cache file for `url`, downloaded first unless it is complete already. Only URLs that start
// with `hubPrefix` are accepted ("URL not allowed" otherwise, before anything touches the disk).
// A status outside 200-299 fails with "HTTP " and the status. Progress reports follow the throttle,
// then one closing report with loaded = total = the file's size.
std::expected<std::filesystem::path, std::string> fetchModelFile(const std::string &url, std::string_view hubPrefix,
                                                                 const ModelProgress &progress,
                                                                 const ModelFetchOptions &options = {});

// What a cache file that could not be used is renamed to: its name with this added.
inline constexpr std::string_view kSetAsideSuffix = ".damaged";

// Moves the cache file of `url` aside (its name with kSetAsideSuffix added, replacing a file set aside
// before), so that the next fetch downloads it again, and answers where it went; nothing when the
// cache has no such file. The URL is checked as `fetchModelFile` checks it.
std::expected<std::optional<std::filesystem::path>, std::string> setAsideModelFile(const std::string &url,
                                                                                   std::string_view hubPrefix);

// Bytes held by the cache, counting its entries one level deep (folders as 0); 0 without a cache.
std::expected<std::uint64_t, std::string> modelCacheSize();

// Deletes the cache folder with everything in it; nothing to do when there is none.
std::expected<void, std::string> clearModelCache();

} // namespace qmr
