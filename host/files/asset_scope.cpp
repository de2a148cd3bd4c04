/*
 * Holds the asset protocol's allow-lists of single files and whole folders behind one mutex. A
 * request is resolved to an absolute path, with links and ".." removed, before it is looked up.
 * Each allowed folder is resolved again at every check.
 */
#include "host/files/asset_scope.h"

#include <algorithm>

namespace qmr {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path &p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
    // On error the result is empty, and callers treat an empty path as no match.
    return ec ? fs::path() : out;
}

bool isInside(const fs::path &file, const fs::path &folder) {
    // The comparison goes component by component, so /m/cache does not contain /m/cachex/a. The
    // folder's components must all match and the file must have at least one more, so the folder
    // itself is not inside.
    auto [f, d] = std::mismatch(file.begin(), file.end(), folder.begin(), folder.end());
    return d == folder.end() && f != file.end();
}

} // namespace

void AssetScope::allowFile(const fs::path &file) {
    // Both the lexical absolute form and the link-resolved form are stored. The resolved form is
    // skipped when resolving fails.
    fs::path literal = fs::absolute(file).lexically_normal();
    fs::path canonical = resolved(file);
    std::lock_guard lock(mutex_);
    files_.insert(literal);
    if (!canonical.empty()) files_.insert(canonical);
}

void AssetScope::allowFolder(const fs::path &folder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(fs::absolute(folder).lexically_normal());
}

bool AssetScope::permits(const fs::path &requested) const {
    fs::path target = resolved(requested);
    if (target.empty()) return false;
    std::lock_guard lock(mutex_);
    if (files_.contains(target)) return true;
    return std::any_of(folders_.begin(), folders_.end(), [&](const fs::path &folder) {
        fs::path real = resolved(folder);
        return !real.empty() && isInside(target, real);
    });
}

} // namespace qmr
