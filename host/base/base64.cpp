/*
 * Strict Base64. decodeBase64 checks padding, symbols and length, unpacks six bits at a time, and
 * then checks the leftover bits. encodeBase64 packs three bytes into four symbols and pads the
 * tail.
 */
#include "host/base/base64.h"

#include <array>
#include <fmt/format.h>

namespace qmr {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
// Built at compile time: each alphabet byte maps to its value 0..63, and every other byte, "="
// included, maps to kInvalid.
constexpr auto kTable = makeTable();

std::string invalidSymbol(unsigned char byte, std::size_t offset) {
    return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> decodeBase64(std::string_view text) {
    const std::size_t length = text.size();
    // Where the data ends: up to two "=" may close the text, nowhere else.
    std::size_t dataEnd = length;
    while (dataEnd > 0 && length - dataEnd < 2 && text[dataEnd - 1] == '=') --dataEnd;

    for (std::size_t i = 0; i < dataEnd; ++i) {
        if (kTable[static_cast<unsigned char>(text[i])] == kInvalid)
            return std::unexpected(invalidSymbol(static_cast<unsigned char>(text[i]), i));
    }
    const std::size_t lastQuadSymbols = dataEnd % 4;
    // A single symbol in the last quad carries only 6 bits, too few for a byte; Zm9vY fails here.
    if (lastQuadSymbols == 1) return std::unexpected(fmt::format("Invalid input length: {}", length));
    const std::size_t padding = length - dataEnd;
    // Two trailing symbols need two "=" and three need one, so Zg=, with only one, is refused.
    const std::size_t expectedPadding = lastQuadSymbols == 0 ? 0 : 4 - lastQuadSymbols;
    if (padding != expectedPadding) return std::unexpected(std::string("Invalid padding"));

    std::vector<std::uint8_t> out;
    out.reserve(dataEnd / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataEnd; ++i) {
        acc = (acc << 6) | kTable[static_cast<unsigned char>(text[i])];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Masking keeps acc below 2^bits, so the 32-bit accumulator never overflows, however
            // long the text is.
            acc &= (1u << bits) - 1;
        }
    }
    // Bits left over below the last whole byte must be zero, or two texts would decode alike.
    if (bits > 0 && acc != 0)
        return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                           static_cast<unsigned char>(text[dataEnd - 1]), dataEnd - 1));
    return out;
}

std::string encodeBase64(const std::uint8_t *data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < size) {
        std::uint32_t n = data[i] << 16;
        if (i + 1 < size) n |= data[i + 1] << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        // A lone tail byte makes two symbols plus "==", and two tail bytes make three symbols plus
        // "="; for example, f gives Zg==.
        out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace qmr
