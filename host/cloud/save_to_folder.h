// Saving an export into a chosen folder (typically a synced cloud folder) under a name that does
// not overwrite anything already there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qmr {

// `name` with every character that a file name cannot hold on any of our platforms (\ / : * ? " < > |
// and control characters) replaced by a space, and with white space removed from both ends.
std::string sanitizeFileName(std::string_view name);

// Writes `bytes` into `dir` (created with its missing parents) as the sanitised `fileName`, or as
// "name (2).ext", "name (3).ext"... when that is taken; an empty name becomes "transcript".
// The file is created exclusively, so nothing that exists, or appears meanwhile, is overwritten.
// On a failed write the new file is removed. Answers the path written, or the system's error text.
std::expected<std::filesystem::path, std::string> saveToFolder(const std::filesystem::path &dir,
                                                               std::string_view fileName,
                                                               std::span<const std::uint8_t> bytes);

} // namespace qmr
