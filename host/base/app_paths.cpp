/*
 * Resolves the application's folders from XDG_DATA_HOME or HOME. appDataDir and localesFolder
 * create theirs through ensureFolder; appDataPath and modelsPath only compute paths.
 */
#include "host/base/app_paths.h"

#include <cstdlib>

#include "host/base/os_error.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

fs::path dataHome() {
    // A relative or empty XDG_DATA_HOME is ignored, and without HOME the base falls back to
    // /.local/share.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    const char *home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share";
}

PathResult ensureFolder(const fs::path &dir, bool makePrivate) {
    std::error_code ec;
    bool created = fs::create_directories(dir, ec);
    if (ec) return std::unexpected(osErrorText(ec));
    // Only a folder that this call created is set to 0700; an existing folder keeps its mode, and
    // created parents keep the defaults.
    if (created && makePrivate) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return dir;
}

} // namespace

fs::path appDataPath() { return dataHome() / kAppIdentifier; }

PathResult appDataDir() { return ensureFolder(appDataPath(), true); }

PathResult localesFolder() {
    auto base = appDataDir();
    if (!base) return base;
    return ensureFolder(*base / "locales", false);
}

fs::path modelsPath() { return appDataPath() / "models"; }

} // namespace qmr
