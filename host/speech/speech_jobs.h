// The offline jobs that run, by the page's job id, so that a cancel reaches the one it names.
//
// Threads: any function may run on any thread.
#pragma once

#include <map>
#include <mutex>
#include <stop_token>
#include <string>

namespace qmr {

class SpeechJobs {
public:
    // Registers a job and gives the token its work watches; a job that runs already under this id
    // is cancelled first.
    std::stop_token start(const std::string &id);
    void finish(const std::string &id);
    // False when no job runs under this id.
    bool cancel(const std::string &id);
    void cancelAll();

private:
    std::mutex mutex_;
    std::map<std::string, std::stop_source> running_;
};

} // namespace qmr
