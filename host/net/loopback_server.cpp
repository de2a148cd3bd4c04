#include "loopback_server.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qmr::testing {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // OR with 0x20 maps ASCII capitals to lower case, so "content-length" matches
    // "Content-Length"; ranges::equal also requires equal lengths.
    return std::ranges::equal(a, b, [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Loops because send may take only part of the buffer; EINTR retries, while an error or
        // zero gives false. MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE, so a
        // vanished client shows up as false.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Parses the request line and header lines of `head` (without the closing blank line).
bool parseHead(std::string_view head, ReceivedRequest &request) {
    std::size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // For "GET /a b HTTP/1.1" the first space ends the method and the last starts the version, so
    // the target is "/a b"; fewer than two distinct spaces refuses the head.
    std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string_view::npos) {
        // Each pass skips the previous CRLF; the last header line has none because the blank line
        // was cut off, so find gives npos and the loop ends after storing it.
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        line = head.substr(0, lineEnd);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        // The name is kept as sent and the value loses surrounding spaces and tabs, so "X-Tag:
        // one " stores ("X-Tag", "one"); a line without a colon refuses the head.
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    return true;
}

} // namespace

std::vector<std::string> ReceivedRequest::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto &[key, value] : headers)
        if (sameName(key, name)) out.push_back(value);
    return out;
}

std::optional<std::string> ReceivedRequest::value(std::string_view name) const {
    auto all = values(name);
    // A header sent with an empty value gives "", not nullopt.
    if (all.empty()) return std::nullopt;
    return all.front();
}

bool ResponseWriter::head(int status, const HeaderLines &headers) {
    // Every answer says Connection: close, since each connection carries one request; the reason
    // phrase is fixed.
    std::string text = fmt::format("HTTP/1.1 {} Answer\r\nConnection: close\r\n", status);
    for (const auto &[name, value] : headers) text += fmt::format("{}: {}\r\n", name, value);
    text += "\r\n";
    return write(text);
}

bool ResponseWriter::write(std::string_view bytes) { return sendAll(fd_, bytes); }

void ResponseWriter::respond(int status, std::string_view body, HeaderLines headers) {
    // Content-Length goes after the caller's headers, and the body is sent only if the head went
    // out.
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    if (head(status, headers)) write(body);
}

bool ResponseWriter::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(server_.mutex_);
    // True only when the full duration passed; the predicate also ends the wait at once for a stop
    // that came before it.
    return !server_.stopSignal_.wait_for(lock, duration, [&] { return server_.stopping_.load(); });
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, so the kernel picks a free port, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Shutting down open connections under the lock wakes handlers blocked in recv or send, so
        // their threads finish.
        for (int fd : openConnections_) ::shutdown(fd, SHUT_RDWR);
    }
    stopSignal_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // Joining the accept thread first means connectionThreads_ gains no entries while it is being
    // walked.
    acceptThread_.join();
    ::close(listenFd_);
    for (auto &thread : connectionThreads_) thread.join();
}

std::string LoopbackServer::url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return; // shut down
        }
        std::lock_guard lock(mutex_);
        // Checked under the lock the destructor holds while setting stopping_, so a late
        // connection is closed instead of missing the shutdown loop.
        if (stopping_) {
            ::close(fd);
            return;
        }
        openConnections_.push_back(fd);
        connectionThreads_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    ReceivedRequest request;
    std::string buffer;
    std::vector<char> chunk(256 << 10);
    std::size_t headEnd;
    bool complete = false;
    // Reads until the blank line ending the head, giving up past 64 KiB, on a failed recv, or when
    // the peer closes.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos && buffer.size() < (64 << 10)) {
        ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
    }
    if (headEnd != std::string::npos && parseHead(std::string_view(buffer).substr(0, headEnd), request)) {
        std::uint64_t declared = 0;
        // An absent or unparseable Content-Length leaves declared at 0, so no body is read.
        if (auto length = request.value("Content-Length")) std::from_chars(length->data(), length->data() + length->size(), declared);
        // Answers an Expect header with 100 Continue, so a client waiting for it goes on sending.
        if (request.value("Expect")) sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        auto keep = [&](std::string_view bytes) {
            request.bodySize += bytes.size();
            // room is what is left of the 8 MiB kept; once 8 MiB is stored it is 0, and later
            // bytes are only counted.
            std::size_t room = ReceivedRequest::kKeptBodyBytes - std::min(request.body.size(), ReceivedRequest::kKeptBodyBytes);
            request.body.append(bytes.substr(0, std::min(room, bytes.size())));
        };
        // Bytes read along with the head are the start of the body.
        keep(std::string_view(buffer).substr(headEnd + 4));
        while (request.bodySize < declared) {
            // Never asks for more than the declared remainder, so nothing past the body is read.
            ssize_t n = ::recv(fd, chunk.data(), std::min<std::uint64_t>(chunk.size(), declared - request.bodySize), 0);
            if (n <= 0) break;
            keep({chunk.data(), static_cast<std::size_t>(n)});
        }
        // A short body, when the peer closed early, is neither recorded nor answered.
        complete = request.bodySize == declared;
    }
    if (complete) {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so the request is visible even while the handler
            // pauses.
            requests_.push_back(request);
        }
        ResponseWriter writer(fd, *this);
        handler_(request, writer);
    }
    // The fd leaves the list and is closed under the lock, so the destructor never shuts down a
    // number that was closed and possibly reused; SHUT_WR first signals the end of the stream to
    // the client.
    std::lock_guard lock(mutex_);
    std::erase(openConnections_, fd);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace qmr::testing
