/*
 * Keeps each media path's peaks in one file under the cache folder, named by a 64-bit FNV-1a hash
 * of the path. store builds the whole entry in memory and hands it to writeAtomic. The entry holds
 * the magic, the stamp, the path, the bucket count, then two little-endian 16-bit values per
 * bucket. loadRange accepts an entry only when its magic, stamp, path and length all match, then
 * reads just the requested buckets. load is loadRange over every bucket, and nothing is shared
 * between calls but the files themselves.
 */
#include "host/media/peak_cache.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <fmt/format.h>

#include "host/base/app_paths.h"
#include "host/base/atomic_write.h"
#include "host/base/os_error.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

// "QMRPEAK" and a format version. After it, little-endian: size (8), modification time (8), the
// media path's length (4) and bytes, the bucket count (8), then min and max (2 + 2) per bucket.
constexpr char kMagic[8] = {'Q', 'M', 'R', 'P', 'E', 'A', 'K', '1'};

// 64-bit FNV-1a: each byte is xored in, then the hash is multiplied by the FNV prime. Distinct
// paths can collide, which loadRange guards against by checking the stored path.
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

std::uint64_t readUint(const std::uint8_t *bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= std::uint64_t(bytes[i]) << (8 * i);
    return value;
}

// Reads exactly `count` bytes at `offset`; false on any shortfall.
bool readAt(std::ifstream &in, std::uint64_t offset, std::uint8_t *into, std::size_t count) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char *>(into), static_cast<std::streamsize>(count));
    // Reaching end of file still counts as success when all `count` bytes arrived, so an entry
    // that ends exactly at its last bucket reads.
    return in.good() || (in.eof() && static_cast<std::size_t>(in.gcount()) == count);
}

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
    // SIZE_MAX as the end is clamped to the entry's bucket count, so every bucket is read.
    std::optional<PeakSlice> slice = loadRange(media, stamp, 0, SIZE_MAX);
    if (!slice) return std::nullopt;
    return std::move(slice->peaks);
}

std::optional<PeakSlice> PeakCache::loadRange(const std::string &media, const FileStamp &stamp, std::size_t first,
                                              std::size_t end) const {
    std::ifstream in(entryPath(media), std::ios::binary);
    std::error_code ec;
    const std::uintmax_t fileSize = fs::file_size(entryPath(media), ec);
    // 28 bytes: the 8-byte magic, then size (8), modification time (8) and path length (4), at
    // offsets 8, 16 and 24 below.
    std::uint8_t head[sizeof kMagic + 20];
    if (!in || ec || !readAt(in, 0, head, sizeof head) || std::memcmp(head, kMagic, sizeof kMagic) != 0) return std::nullopt;
    const FileStamp stored{readUint(head + 8, 8), static_cast<std::int64_t>(readUint(head + 16, 8))};
    const std::uint64_t pathLength = readUint(head + 24, 4);
    if (stored != stamp || pathLength != media.size()) return std::nullopt;
    // Two paths may share an entry's name; the entry names the one it belongs to.
    std::vector<std::uint8_t> rest(pathLength + 8);
    if (!readAt(in, sizeof head, rest.data(), rest.size()) || std::memcmp(rest.data(), media.data(), pathLength) != 0)
        return std::nullopt;
    const std::uint64_t total = readUint(rest.data() + pathLength, 8);
    const std::uint64_t dataStart = sizeof head + rest.size();
    // A cut entry (a full disk, another writer's crash) is not used at all.
    if (total > (fileSize - dataStart) / 4 || fileSize - dataStart != total * 4) return std::nullopt;
    PeakSlice slice;
    slice.total = total;
    slice.first = std::min<std::uint64_t>(first, total);
    // Both ends clamp to total. With 100 buckets, first 90 and end 151 give first 90 and 10
    // buckets. A first past the end gives none, and the read is skipped.
    const std::size_t count = std::min<std::uint64_t>(end, total) > slice.first ? std::min<std::uint64_t>(end, total) - slice.first : 0;
    std::vector<std::uint8_t> bytes(count * 4);
    if (count > 0 && !readAt(in, dataStart + slice.first * 4, bytes.data(), bytes.size())) return std::nullopt;
    slice.peaks.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        slice.peaks[i].min = static_cast<std::int16_t>(readUint(&bytes[i * 4], 2));
        slice.peaks[i].max = static_cast<std::int16_t>(readUint(&bytes[i * 4 + 2], 2));
    }
    return slice;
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
        // The cast to uint16 keeps a negative value's two's-complement bits in the two bytes
        // written, and loadRange casts them back to int16.
        putUint(out, static_cast<std::uint16_t>(peak.min), 2);
        putUint(out, static_cast<std::uint16_t>(peak.max), 2);
    }
    return writeAtomic(entryPath(media), out, 0600);
}

} // namespace qmr
