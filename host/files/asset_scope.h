// The set of local files the asset protocol may serve: single files allowed at run time and
// whole folders allowed from the start (the model cache). Paths are compared after resolving
// links and "..", so a request cannot step outside what was allowed. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace qmr {

class AssetScope {
public:
    void allowFile(const std::filesystem::path &file);
    void allowFolder(const std::filesystem::path &folder);
    // True when `requested` resolves to an allowed file or to a file inside an allowed folder.
    bool permits(const std::filesystem::path &requested) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;
};

} // namespace qmr
