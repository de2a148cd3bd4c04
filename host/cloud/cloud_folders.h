// Finding the folders that cloud providers' desktop sync clients keep on this computer, without
// talking to any provider: well-known places under the user's profile, the environment variables
// that the OneDrive client sets, and (on Windows) the drive letters that Google Drive mounts.
// Providers are recognised by folder names.
//
// Threads: everything here only reads the file system and the environment; any thread may call it.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmr {

// One synced folder. `path` is the folder as found (not canonicalised), as UTF-8 text.
struct CloudFolder {
    std::string provider;  // "gdrive", "onedrive", "dropbox", "box", "proton", "pcloud", "mega", ...
    std::string label;     // account or variant from the folder's name; often empty
    std::string path;

    bool operator==(const CloudFolder &) const = default;
};

struct CloudProvider {
    std::string provider;
    std::string label;

    bool operator==(const CloudProvider &) const = default;
};

// The names that the Google Drive client gives its "My Drive" folder, in every language it ships.
inline constexpr std::array<std::string_view, 12> MY_DRIVE_NAMES = {
    "My Drive",   "Il mio Drive", "Mon Drive",        "Mi unidad", "Meine Ablage", "我的云端硬盘",
    "マイドライブ", "Мой диск",     "ملفاتي", "Meu Drive", "Mijn Drive",   "Mój dysk",
};

// The provider and label that a sync folder's name stands for, or nothing for an unknown name.
std::optional<CloudProvider> classifyCloudFolder(std::string_view name);

// The "My Drive" folder inside a Google Drive root, or the root itself when it has none.
std::filesystem::path resolveMyDrive(const std::filesystem::path &root);

// Appends `path` when it is an existing folder (links followed) that no folder of `list` already
// reaches; the first place that reaches a folder keeps it, with its provider and label.
void addCloudFolder(std::vector<CloudFolder> &list, std::string_view provider, std::string_view label,
                    const std::filesystem::path &path);

// Every synced folder found, in the order they were found. Never fails: places that cannot be
// read are passed over. Empty when the user's home is unknown.
std::vector<CloudFolder> findCloudFolders();

} // namespace qmr
