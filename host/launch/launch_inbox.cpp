#include "host/launch/launch_inbox.h"

namespace qmr {

void LaunchInbox::addPaths(const std::vector<std::string> &paths) {
    std::lock_guard lock(mutex_);
    paths_.insert(paths_.end(), paths.begin(), paths.end());
}

std::vector<std::string> LaunchInbox::takePaths() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
}

} // namespace qmr
