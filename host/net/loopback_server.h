// A small HTTP/1.1 server on 127.0.0.1 for the network tests and benchmarks. Each connection gets
// its own thread and carries one request; the handler answers through a ResponseWriter, which
// lets it answer whole, in pieces, slowly, or break off half-way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qmr::testing {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
    std::string method;
    std::string target;
    HeaderLines headers; // as they arrived, in order
    std::string body;    // the body's first kKeptBodyBytes bytes
    std::uint64_t bodySize = 0;

    static constexpr std::size_t kKeptBodyBytes = 8 << 20;

    // Every value sent under `name` (compared without regard to case), in order.
    std::vector<std::string> values(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
};

class LoopbackServer;

class ResponseWriter {
public:
    // Status line and headers; add "Content-Length" yourself, or none to end the body by closing.
    bool head(int status, const HeaderLines &headers = {});
    bool write(std::string_view bytes);
    // A whole answer with its Content-Length.
    void respond(int status, std::string_view body, HeaderLines headers = {});
    // Waits for `duration`, or less when the server is shutting down; false in that case.
    bool pause(std::chrono::milliseconds duration);

private:
    friend class LoopbackServer;
    ResponseWriter(int fd, LoopbackServer &server) : fd_(fd), server_(server) {}
    int fd_;
    LoopbackServer &server_;
};

using Handler = std::function<void(const ReceivedRequest &, ResponseWriter &)>;

class LoopbackServer {
public:
    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "/") const;
    std::vector<ReceivedRequest> requests() const;

private:
    friend class ResponseWriter;
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopSignal_;
    std::vector<ReceivedRequest> requests_;
    std::vector<int> openConnections_;
    std::vector<std::thread> connectionThreads_;
    std::thread acceptThread_;
};

} // namespace qmr::testing
