#include "host/media/peak_cache.h"

#include <chrono>
#include <cstring>
#include <fmt/format.h>

#include "host/base/app_paths.h"
#include "host/base/atomic_write.h"
#include "host/base/file_io.h"
#include "host/base/os_error.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

// "QMRPEAK" and a format version. After it, little-endian: size (8), modification time (8), the
// media path's length (4) and bytes, the bucket count (8), then min and max (2 + 2) per bucket.
constexpr char kMagic[8] = {'Q', 'M', 'R', 'P', 'E', 'A', 'K', '1'};

std::uint64_t fnv1a(const std::string &text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void putUint(std::string &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t> &bytes) : bytes_(bytes) {}
    bool has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    std::uint64_t uint(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t(bytes_[at_ + i]) << (8 * i);
        at_ += bytes;
        return value;
    }
    const std::uint8_t *take(std::size_t count) {
        const std::uint8_t *here = bytes_.data() + at_;
        at_ += count;
        return here;
    }

private:
    const std::vector<std::uint8_t> &bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::expected<FileStamp, std::string> fileStamp(const fs::path &media) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(media, ec);
    if (ec) return std::unexpected(osErrorText(ec));
    const fs::file_time_type modified = fs::last_write_time(media, ec);
    if (ec) return std::unexpected(osErrorText(ec));
    // Nanoseconds since the Unix epoch, whatever epoch the library's file clock counts from.
    const auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    return FileStamp{size, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()};
}

PeakCache PeakCache::inAppData() { return PeakCache(appDataPath() / "peaks"); }

fs::path PeakCache::entryPath(const std::string &media) const {
    return folder_ / fmt::format("{:016x}.peaks", fnv1a(media));
}

std::optional<Peaks> PeakCache::load(const std::string &media, const FileStamp &stamp) const {
    auto bytes = readWholeFile(entryPath(media));
    if (!bytes) return std::nullopt;
    Reader in(*bytes);
    if (!in.has(sizeof kMagic + 20) || std::memcmp(in.take(sizeof kMagic), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const FileStamp stored{in.uint(8), static_cast<std::int64_t>(in.uint(8))};
    const std::size_t pathLength = in.uint(4);
    // Two paths may share an entry's name; the entry names the one it belongs to.
    if (stored != stamp || !in.has(pathLength) ||
        std::string(reinterpret_cast<const char *>(in.take(pathLength)), pathLength) != media || !in.has(8))
        return std::nullopt;
    const std::uint64_t count = in.uint(8);
    if (count > (bytes->size() / 4) || !in.has(count * 4)) return std::nullopt;
    Peaks peaks(count);
    for (Peak &peak : peaks) {
        peak.min = static_cast<std::int16_t>(in.uint(2));
        peak.max = static_cast<std::int16_t>(in.uint(2));
    }
    return peaks;
}

std::expected<void, std::string> PeakCache::store(const std::string &media, const FileStamp &stamp, const Peaks &peaks) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return std::unexpected(osErrorText(ec));
    std::string out(kMagic, sizeof kMagic);
    out.reserve(sizeof kMagic + 28 + media.size() + peaks.size() * 4);
    putUint(out, stamp.size, 8);
    putUint(out, static_cast<std::uint64_t>(stamp.modified), 8);
    putUint(out, media.size(), 4);
    out += media;
    putUint(out, peaks.size(), 8);
    for (const Peak &peak : peaks) {
        putUint(out, static_cast<std::uint16_t>(peak.min), 2);
        putUint(out, static_cast<std::uint16_t>(peak.max), 2);
    }
    return writeAtomic(entryPath(media), out, 0600);
}

} // namespace qmr
