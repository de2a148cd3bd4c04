// Whole-file writes that a reader never sees half done: the bytes go to a temporary sibling
// ending in ".tmp", are flushed to disk, and the sibling is renamed over the target.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace qmr {

using VoidResult = std::expected<void, std::string>;

// The temporary sibling for `target`: the extension followed by a per-writer tag and ".tmp"
// (settings.json → settings.json.<tag>.tmp, notes → notes..<tag>.tmp). The tag keeps two writers,
// in this process or another, from sharing one temporary file.
std::filesystem::path temporarySibling(const std::filesystem::path &target);

// Writes `bytes` to `target` atomically. `mode` is used when the file is created (before umask).
VoidResult writeAtomic(const std::filesystem::path &target, std::string_view bytes, mode_t mode = 0666);

} // namespace qmr
