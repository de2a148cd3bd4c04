#include "host/cloud/cloud_folders.h"

#include <algorithm>
#include <cstdlib>

#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

// Sync folders looked for directly in the user's home, in this order.
struct HomeSyncFolder {
    std::string_view provider;
    std::string_view name;
};
constexpr HomeSyncFolder HOME_SYNC_FOLDERS[] = {
    {"dropbox", "Dropbox"},     {"box", "Box"},             {"box", "Box Sync"},
    {"proton", "Proton Drive"}, {"pcloud", "pCloud Drive"}, {"pcloud", "pCloudDrive"},
    {"mega", "MEGA"},           {"mega", "MEGAsync"},       {"nextcloud", "Nextcloud"},
    {"sync", "Sync"},           {"gdrive", "Google Drive"}, {"gdrive", "GoogleDrive"},
    {"gdrive", "My Drive"},     {"onedrive", "OneDrive"},   {"icloud", "iCloudDrive"},
};

// How one name test of the classification reads.
enum class Match { Prefix, Exact };

struct ClassifyRule {
    std::string_view lowered;  // compared with the lowercased name
    Match match;
    std::string_view provider;
    std::string_view labelFrom;  // where the label starts in the name as given; empty: no label
};
constexpr ClassifyRule CLASSIFY_RULES[] = {
    {"googledrive", Match::Prefix, "gdrive", "GoogleDrive"},
    {"onedrive", Match::Prefix, "onedrive", "OneDrive"},
    {"dropbox", Match::Prefix, "dropbox", "Dropbox"},
    {"box", Match::Prefix, "box", ""},
    {"protondrive", Match::Prefix, "proton", "ProtonDrive"},
    {"proton drive", Match::Prefix, "proton", "ProtonDrive"},
    {"pcloud", Match::Prefix, "pcloud", ""},
    {"mega", Match::Prefix, "mega", ""},
    {"sync", Match::Exact, "sync", ""},
    {"nextcloud", Match::Prefix, "nextcloud", "Nextcloud"},
    {"sync.com", Match::Prefix, "sync", ""},
};

// Every text tested is ASCII, and no character outside ASCII lowercases to a sequence that could
// complete one of them (U+0130 becomes "i" plus a combining dot; the Kelvin sign's "k" appears in
// no rule), so folding ASCII letters decides exactly as full Unicode lowercasing would.
std::string asciiLowered(std::string_view name) {
    std::string out(name);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The rest of `name` behind the first case-exact occurrence of `after`, without the "-" and space
// characters around it; empty when `after` does not occur.
std::string labelAfter(std::string_view name, std::string_view after) {
    if (after.empty()) return {};
    std::size_t at = name.find(after);
    if (at == std::string_view::npos) return {};
    std::string_view rest = name.substr(at + after.size());
    std::size_t first = rest.find_first_not_of("- ");
    if (first == std::string_view::npos) return {};
    std::size_t last = rest.find_last_not_of("- ");
    return std::string(rest.substr(first, last - first + 1));
}

fs::path utf8Path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

bool isFolder(const fs::path &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<fs::path> canonicalOf(const fs::path &path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return canonical;
}

// The entries of a folder, sorted by name so that which of two names for one folder is listed
// does not depend on the file system's order; empty when the folder cannot be listed.
std::vector<fs::path> sortedEntries(const fs::path &folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void addClassified(std::vector<CloudFolder> &list, const fs::path &entry) {
    auto kind = classifyCloudFolder(entry.filename().string());
    if (!kind) return;
    addCloudFolder(list, kind->provider, kind->label, kind->provider == "gdrive" ? resolveMyDrive(entry) : entry);
}

void addFromEnvironment(std::vector<CloudFolder> &list, const char *variable, std::string_view label) {
    const char *value = std::getenv(variable);
    if (value && *value) addCloudFolder(list, "onedrive", label, value);
}

// Where the user's profile is. An empty value counts as unset: it would make every place below
// relative to the working directory.
std::optional<fs::path> userHome() {
    const char *home = std::getenv("USERPROFILE");
#ifndef _WIN32
    if (!home || !*home) home = std::getenv("HOME");
#endif
    if (!home || !*home) return std::nullopt;
    return fs::path(home);
}

#ifdef _WIN32
// Google Drive for desktop mounts a virtual drive; its root holds shortcut targets or "My Drive".
void addGoogleDriveLetters(std::vector<CloudFolder> &list) {
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        const fs::path root = std::string{letter} + ":\\";
        bool isDrive = isFolder(root / ".shortcut-targets-by-id") ||
                       std::any_of(MY_DRIVE_NAMES.begin(), MY_DRIVE_NAMES.end(), [&](std::string_view name) {
                           return isFolder(root / utf8Path(name));
                       });
        if (isDrive) addCloudFolder(list, "gdrive", "", resolveMyDrive(root));
    }
}
#endif

} // namespace

std::optional<CloudProvider> classifyCloudFolder(std::string_view name) {
    const std::string lowered = asciiLowered(name);
    for (const ClassifyRule &rule : CLASSIFY_RULES) {
        bool matches = rule.match == Match::Exact ? lowered == rule.lowered : lowered.starts_with(rule.lowered);
        if (matches) return CloudProvider{std::string(rule.provider), labelAfter(name, rule.labelFrom)};
    }
    return std::nullopt;
}

fs::path resolveMyDrive(const fs::path &root) {
    for (std::string_view name : MY_DRIVE_NAMES) {
        fs::path candidate = root / utf8Path(name);
        if (isFolder(candidate)) return candidate;
    }
    return root;
}

void addCloudFolder(std::vector<CloudFolder> &list, std::string_view provider, std::string_view label,
                    const fs::path &path) {
    const fs::path key = canonicalOf(path).value_or(path);
    if (!isFolder(path)) return;
    for (const CloudFolder &known : list)
        if (canonicalOf(known.path) == key) return;
    list.push_back({std::string(provider), std::string(label), lossyUtf8(path.string())});
}

std::vector<CloudFolder> findCloudFolders() {
    std::vector<CloudFolder> list;
    const auto home = userHome();
    if (!home) return list;

    for (const fs::path &entry : sortedEntries(*home / "Library" / "CloudStorage")) addClassified(list, entry);
    addCloudFolder(list, "icloud", "", *home / "Library" / "Mobile Documents" / "com~apple~CloudDocs");
    addCloudFolder(list, "icloud", "", *home / "iCloudDrive");
    addFromEnvironment(list, "OneDriveConsumer", "");
    addFromEnvironment(list, "OneDriveCommercial", "business");
    addFromEnvironment(list, "OneDrive", "");
#ifdef _WIN32
    addGoogleDriveLetters(list);
#endif
    for (const HomeSyncFolder &row : HOME_SYNC_FOLDERS) {
        fs::path path = *home / row.name;
        addCloudFolder(list, row.provider, "", row.provider == "gdrive" ? resolveMyDrive(path) : path);
    }

    const std::vector<fs::path> homeEntries = sortedEntries(*home);
    // Further accounts of Dropbox, Proton Drive and OneDrive get the account in the folder's name.
    for (const fs::path &entry : homeEntries) {
        std::string name = entry.filename().string();
        if (name.starts_with("Dropbox (") || name.starts_with("Proton Drive ") || name.starts_with("OneDrive - "))
            addClassified(list, entry);
    }
    // The Nextcloud client numbers the folders of further accounts: Nextcloud2, Nextcloud3...
    for (const fs::path &entry : homeEntries)
        if (entry.filename().string().starts_with("Nextcloud")) addClassified(list, entry);
    return list;
}

} // namespace qmr
