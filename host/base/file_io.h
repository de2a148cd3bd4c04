// Whole-file reads with the error texts the page expects.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qmr {

// The whole file; fails with the system's text.
std::expected<std::vector<std::uint8_t>, std::string> readWholeFile(const std::filesystem::path &path);
// The whole file as text; fails with the system's text, or "stream did not contain valid UTF-8".
std::expected<std::string, std::string> readTextFile(const std::filesystem::path &path);

} // namespace qmr
