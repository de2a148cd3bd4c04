/*
 * Keeps one stop_source per job id in a map behind a mutex: start registers a job and hands out
 * its token, cancel and cancelAll request a stop while leaving the entries in place, and finish
 * removes them.
 */
#include "host/speech/speech_jobs.h"

namespace qmr {

std::stop_token SpeechJobs::start(const std::string &id) {
    std::lock_guard lock(mutex_);
    auto [entry, fresh] = running_.try_emplace(id);
    if (!fresh) {
        // The old job keeps its stopped token, and the new source gives the new job a token that
        // is not stopped under the same id.
        entry->second.request_stop();
        entry->second = std::stop_source();
    }
    return entry->second.get_token();
}

void SpeechJobs::finish(const std::string &id) {
    std::lock_guard lock(mutex_);
    running_.erase(id);
}

bool SpeechJobs::cancel(const std::string &id) {
    std::lock_guard lock(mutex_);
    auto entry = running_.find(id);
    if (entry == running_.end()) return false;
    entry->second.request_stop();
    return true;
}

void SpeechJobs::cancelAll() {
    std::lock_guard lock(mutex_);
    for (auto &[id, source] : running_) source.request_stop();
}

} // namespace qmr
