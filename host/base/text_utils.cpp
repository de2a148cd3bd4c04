#include "host/base/text_utils.h"

namespace qmr {

namespace {

// How the bytes at `i` read: `length` bytes of one well-formed character, or, when `valid` is
// false, `length` bytes forming the longest start of a character that broke off (at least one),
// which lossy decoding replaces by a single U+FFFD.
struct Step {
    std::size_t length;
    bool valid;
};

Step step(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return {1, true};
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else return {1, false};
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {k, false};
        const unsigned char b = byte(i + k);
        const bool ok = k == 1 ? b >= lo && b <= hi : b >= 0x80 && b <= 0xBF;
        if (!ok) return {k, false};
    }
    return {len, true};
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        Step next = step(bytes, i);
        if (!next.valid) return false;
        i += next.length;
    }
    return true;
}

std::string lossyUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Step next = step(bytes, i);
        if (next.valid) out.append(bytes.substr(i, next.length));
        else out += "\xEF\xBF\xBD";
        i += next.length;
    }
    return out;
}

std::string fileExtension(std::string_view fileName) {
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view ext = fileName.substr(dot + 1);
    return isValidUtf8(ext) ? std::string(ext) : std::string();
}

} // namespace qmr
