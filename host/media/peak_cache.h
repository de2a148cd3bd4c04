// The peaks of media files kept on disk, so that a project reopened later draws its waveform at once.
// One file per media path in the "peaks" folder of the application data folder; it remembers the
// media file's size and modification time, and a media file that has changed since counts as not
// cached (its entry is overwritten by the next store).
//
// Threads: any; concurrent stores of one path each write a whole file, and the last one wins.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "host/media/peak_summary.h"

namespace qmr {

// What identifies one version of a media file.
struct FileStamp {
    std::uint64_t size = 0;
    // Nanoseconds since the Unix epoch.
    std::int64_t modified = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The file's size and modification time; the system's text when it cannot be read.
std::expected<FileStamp, std::string> fileStamp(const std::filesystem::path &media);

// Some of a file's cached peaks: buckets `first` to `first + peaks.size()` of `total`.
struct PeakSlice {
    Peaks peaks;
    std::size_t first = 0;
    std::size_t total = 0;
};

class PeakCache {
public:
    explicit PeakCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The cache in the application data folder.
    static PeakCache inAppData();

    // The peaks stored for this version of the file; nothing when none are, they belong to another
    // version, or the entry cannot be read.
    std::optional<Peaks> load(const std::string &media, const FileStamp &stamp) const;
    // Only the buckets from `first` up to `end` (clamped to what the entry holds): a view of a long
    // file reads a few kilobytes of its entry, not all of it.
    std::optional<PeakSlice> loadRange(const std::string &media, const FileStamp &stamp, std::size_t first,
                                       std::size_t end) const;
    // Stores the peaks of this version of the file; the system's text on failure.
    std::expected<void, std::string> store(const std::string &media, const FileStamp &stamp, const Peaks &peaks) const;

    std::filesystem::path entryPath(const std::string &media) const;

private:
    std::filesystem::path folder_;
};

} // namespace qmr
