// Strict standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding required).
// The error texts are the ones the page sees as CommandErrors.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qmr {

std::expected<std::vector<std::uint8_t>, std::string> decodeBase64(std::string_view text);
std::string encodeBase64(const std::uint8_t *data, std::size_t size);

} // namespace qmr
