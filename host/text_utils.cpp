/*
 * Checks and repairs UTF-8 with one shared decoder, sequenceLength, and uses the check to return
 * only file extensions that are valid UTF-8.
 */
#include "text_utils.h"

namespace qmr {

namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when it is ill-formed.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t len;
    // lo and hi bound the second byte: C0, C1 and bytes from F5 up never start a sequence, and the
    // narrower ranges after E0, ED, F0 and F4 reject overlong forms, surrogates and code points
    // above U+10FFFF.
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
    } else return 0;
    // A sequence cut off by the end of the input counts as ill-formed.
    if (i + len > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return len;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = sequenceLength(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string lossyUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = sequenceLength(bytes, i);
        if (len == 0) {
            // Each ill-formed byte becomes one U+FFFD and decoding resumes at the next byte: C3 41
            // gives the replacement character then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string fileExtension(std::string_view fileName) {
    std::size_t dot = fileName.rfind('.');
    // No dot or only a leading one, as in ".bashrc", gives no extension; "a.tar.gz" gives "gz",
    // and "a." gives an empty one.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view ext = fileName.substr(dot + 1);
    return isValidUtf8(ext) ? std::string(ext) : std::string();
}

} // namespace qmr
