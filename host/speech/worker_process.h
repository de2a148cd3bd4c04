// A worker process of the app's own, spoken to in lines of JSON over a socket pair that is its
// standard input and output. Its standard error is its log: each line is passed on to the app's
// standard error, and the last one is kept, for the message when the worker stops unexpectedly.
//
// Threads: `send`, `lastLogLine` and `pid` from any thread. The handlers run on the process's own
// reading thread, which must not destroy the process. The destructor must not run while a lock that a
// handler takes is held.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

#include "host/command_table.h"

namespace qmr {

class WorkerProcess {
public:
    struct Handlers {
        // Each message as it arrives.
        std::function<void(const Json &message)> message;
        // Once, after the last message and log line: how the process ended ("exit code 1",
        // "signal 6, Aborted").
        std::function<void(const std::string &how)> ended;
    };

    // Starts `program` with no arguments and the app's environment.
    static std::expected<std::unique_ptr<WorkerProcess>, std::string> start(const std::filesystem::path &program,
                                                                            Handlers handlers);
    // Closes the worker's input, which asks it to end, and waits up to two seconds for it before
    // killing it.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    // False when the worker can no longer be reached.
    bool send(const Json &message);
    std::string lastLogLine() const;
    pid_t pid() const;

    struct State;

private:
    explicit WorkerProcess(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace qmr
