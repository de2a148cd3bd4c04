#include "host/cloud/save_to_folder.h"

#include <cerrno>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include "host/base/file_descriptor.h"
#include "host/base/os_error.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

std::u32string decodeUtf8(std::string_view text) {
    const std::string valid = lossyUtf8(text);
    std::u32string out;
    for (std::size_t i = 0; i < valid.size();) {
        const auto lead = static_cast<unsigned char>(valid[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool isForbiddenInName(char32_t c) {
    constexpr std::u32string_view kReserved = U"\\/:*?\"<>|";
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || kReserved.find(c) != std::u32string_view::npos;
}

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A new file at `path`, or -1 with errno set (EEXIST when anything, even a dangling link, is there).
int createExclusive(const fs::path &path) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::string sanitizeFileName(std::string_view name) {
    std::u32string chars = decodeUtf8(name);
    for (char32_t &c : chars)
        if (isForbiddenInName(c)) c = U' ';
    std::size_t first = 0, last = chars.size();
    while (first < last && isWhiteSpace(chars[first])) ++first;
    while (last > first && isWhiteSpace(chars[last - 1])) --last;
    return encodeUtf8(std::u32string_view(chars).substr(first, last - first));
}

std::expected<fs::path, std::string> saveToFolder(const fs::path &dir, std::string_view fileName,
                                                  std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(osErrorText(ec));

    // The stem is what comes before the last "." of the name, unless that dot opens the name.
    const std::string name = sanitizeFileName(fileName);
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = name.empty() ? "transcript" : hasExtension ? name.substr(0, dot) : name;
    const std::string ext = hasExtension ? name.substr(dot) : std::string();

    // Creating the file exclusively is the test for a free name: a name that is taken, even by a
    // file that appeared a moment ago or by a dangling link, is never written through.
    for (unsigned n = 1;; ++n) {
        const std::string candidateName = n == 1 ? stem + ext : fmt::format("{} ({}){}", stem, n, ext);
        const fs::path candidate = dir / fs::path(std::u8string(candidateName.begin(), candidateName.end()));
        FileDescriptor file(createExclusive(candidate));
        if (!file) {
            if (errno == EEXIST) continue;
            return std::unexpected(lastOsErrorText());
        }
        const std::string_view contents(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        std::string failure = writeAll(file.get(), contents);
        // Network shares and synced mounts may report a failed write only when the file is closed.
        if (failure.empty() && file.reset() != 0) failure = lastOsErrorText();
        if (!failure.empty()) {
            // A truncated export would pass for a good one; leave nothing rather than part of it.
            fs::remove(candidate, ec);
            return std::unexpected(failure);
        }
        return candidate;
    }
}

} // namespace qmr
