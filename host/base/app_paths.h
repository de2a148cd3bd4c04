// The application's folders on disk. Each is created, with its missing parents, whenever it is
// resolved; the data folder is private to the user (0700).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qmr {

inline constexpr const char *kAppIdentifier = "app.quillmere.desktop";

using PathResult = std::expected<std::filesystem::path, std::string>;

// $XDG_DATA_HOME/app.quillmere.desktop, or ~/.local/share/app.quillmere.desktop.
// Resolved without creating anything.
std::filesystem::path appDataPath();
// The application data folder, created when missing.
PathResult appDataDir();
// "locales" in the application data folder, created when missing.
PathResult localesFolder();
// "models" in the application data folder (the model cache). Not created here.
std::filesystem::path modelsPath();

} // namespace qmr
