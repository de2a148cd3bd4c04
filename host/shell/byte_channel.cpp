#include "byte_channel.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <fmt/format.h>

#include "byte_channel_rules.h"
#include "stream_sender.h"
#include "host/base/memory_hints.h"

namespace qmr {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr int kMaxConnections = 16;
// Answers are written in slices of this size as the socket drains, so only one slice is queued at a time.
constexpr qint64 kSlice = 1 << 20;

const char *reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 507: return "Insufficient Storage";
    default: return "Error";
    }
}

} // namespace

// One request on one connection, then the connection closes.
class ChannelConnection : public QObject {
public:
    ChannelConnection(QTcpSocket *socket, ByteChannel &channel, const ChannelIdentity &identity)
        : QObject(socket), socket_(socket), channel_(channel), identity_(identity) {
        idle_.setSingleShot(true);
        idle_.setInterval(channel.options_.idleLimit);
        connect(&idle_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { onWritten(); });
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        idle_.start();
    }

private:
    enum class Stage { Head, Body, Sending, Done };

    void onReadable() {
        idle_.start();
        if (stage_ == Stage::Head) readHead();
        if (stage_ == Stage::Body) readBody();
        if (stage_ == Stage::Done || stage_ == Stage::Sending) socket_->skip(socket_->bytesAvailable());
    }

    // The head is read in blocks; what follows its end is the start of the body.
    void readHead() {
        char block[4096];
        while (stage_ == Stage::Head && socket_->bytesAvailable() > 0) {
            const qint64 got = socket_->read(block, static_cast<qint64>(std::min(sizeof block, kMaxHead + 4 - head_.size())));
            if (got <= 0) return socket_->abort();
            const std::size_t searchFrom = head_.size() < 3 ? 0 : head_.size() - 3;
            head_.append(block, static_cast<std::size_t>(got));
            const std::size_t end = head_.find("\r\n\r\n", searchFrom);
            if (end == std::string::npos) {
                if (head_.size() >= kMaxHead) return respond(431, "request head too large", false);
                continue;
            }
            std::string early = head_.substr(end + 4);
            head_.resize(end + 4);
            judge();
            if (stage_ == Stage::Body) takeBody(reinterpret_cast<const std::uint8_t *>(early.data()), early.size());
        }
    }

    void judge() {
        std::optional<RequestHead> head = parseRequestHead(head_);
        if (!head) return respond(400, "malformed request", false);
        ChannelVerdict verdict = judgeRequest(*head, identity_);
        cors_ = verdict.corsAllowed;
        switch (verdict.route) {
        case ChannelRoute::Refused: return respond(verdict.status, verdict.reason, cors_);
        case ChannelRoute::Preflight: return preflight(methodAsked(*head));
        case ChannelRoute::Answer: return startAnswer(verdict.token);
        case ChannelRoute::Stream: return startStream();
        case ChannelRoute::Upload:
            body_.reserve(verdict.length);
            adviseLargePages(body_.data(), verdict.length);
            expected_ = verdict.length;
            stage_ = Stage::Body;
            if (expected_ == 0) finishUpload();
            return;
        }
    }

    static std::string methodAsked(const RequestHead &head) {
        auto asked = head.values("access-control-request-method");
        return asked.empty() ? std::string() : std::string(asked.front());
    }

    // Straight from the socket into the body's own memory: the socket keeps no buffer of its own.
    void readBody() {
        while (stage_ == Stage::Body && socket_->bytesAvailable() > 0) {
            const std::size_t filled = body_.size();
            const auto want = static_cast<qint64>(std::min<std::uint64_t>(expected_ - filled, socket_->bytesAvailable()));
            body_.resize(filled + static_cast<std::size_t>(want));
            const qint64 got = socket_->read(reinterpret_cast<char *>(body_.data() + filled), want);
            if (got <= 0) return socket_->abort();
            body_.resize(filled + static_cast<std::size_t>(got));
            if (body_.size() == expected_) finishUpload();
        }
    }

    void takeBody(const std::uint8_t *bytes, std::size_t size) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(size, expected_ - body_.size()));
        body_.insert(body_.end(), bytes, bytes + take);
        if (body_.size() == expected_) finishUpload();
    }

    void finishUpload() {
        std::optional<std::string> token = channel_.uploads_.park(std::move(body_));
        if (!token) return respond(507, "too many bytes waiting", cors_);
        respond(200, *token, cors_, "text/plain");
    }

    void startAnswer(const std::string &token) {
        std::optional<RawBytes> bytes = channel_.answers_.take(token);
        if (!bytes) return respond(404, "no such answer", cors_);
        answer_ = std::move(*bytes);
        writeHead(200, answer_.size(), "application/octet-stream", {});
        stage_ = Stage::Sending;
        onWritten();
    }

    // The socket goes to a sender of its own, for as long as the stream's writer works: no idle
    // limit, since a decode may go quiet for minutes (the FFmpeg fallback answers only at its end).
    // The body opens with the stream's token on a line of its own, sent at once: the web view
    // hands the page no response before its first body bytes, and the command that writes the
    // rest only starts once the page has the token.
    void startStream() {
        auto [token, stream] = channel_.openStream();
        idle_.stop();
        disconnect(socket_, nullptr, this, nullptr);
        stage_ = Stage::Done;
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nCache-Control: no-store\r\nVary: Origin\r\n"
                           "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n";
        head += fmt::format("Access-Control-Allow-Origin: {}\r\n\r\n", identity_.origin);
        head += fmt::format("{:x}\r\n{}\n\r\n", token.size() + 1, token);
        new StreamSender(socket_, std::move(stream), head);
    }

    // The socket writes straight from the answer's memory and keeps only what the system did not
    // take yet; slices are added while less than one waits, whether or not a write completed at once.
    void onWritten() {
        idle_.start();
        while (stage_ == Stage::Sending && socket_->bytesToWrite() < kSlice) {
            if (sent_ == answer_.size()) {
                stage_ = Stage::Done;
                answer_ = RawBytes();
                socket_->disconnectFromHost();
                return;
            }
            const qint64 slice = static_cast<qint64>(std::min<std::size_t>(kSlice, answer_.size() - sent_));
            if (socket_->write(reinterpret_cast<const char *>(answer_.data() + sent_), slice) != slice) return socket_->abort();
            sent_ += static_cast<std::size_t>(slice);
            // What the socket took is written or copied: the memory behind it is not needed again.
            answer_.discardBefore(sent_);
        }
    }

    void preflight(const std::string &method) {
        writeHead(204, 0, "", {{"Access-Control-Allow-Methods", method},
                                {"Access-Control-Allow-Headers", "authorization"},
                                {"Access-Control-Max-Age", "600"}});
        finish();
    }

    void respond(int status, const std::string &body, bool cors, const char *type = "text/plain") {
        cors_ = cors;
        writeHead(status, body.size(), type, {});
        socket_->write(body.data(), static_cast<qint64>(body.size()));
        finish();
    }

    void writeHead(int status, std::uint64_t length, std::string_view type,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> extra) {
        std::string head = fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\nCache-Control: no-store\r\nVary: Origin\r\n",
                                       status, reasonPhrase(status));
        if (status != 204) head += fmt::format("Content-Length: {}\r\n", length);
        if (!type.empty()) head += fmt::format("Content-Type: {}\r\n", type);
        if (cors_) head += fmt::format("Access-Control-Allow-Origin: {}\r\n", identity_.origin);
        for (const auto &[name, value] : extra) head += fmt::format("{}: {}\r\n", name, value);
        head += "\r\n";
        socket_->write(head.data(), static_cast<qint64>(head.size()));
    }

    void finish() {
        stage_ = Stage::Done;
        socket_->disconnectFromHost();
    }

    QTcpSocket *socket_;
    ByteChannel &channel_;
    const ChannelIdentity &identity_;
    QTimer idle_;
    Stage stage_ = Stage::Head;
    std::string head_;
    bool cors_ = false;
    Bytes body_;
    std::uint64_t expected_ = 0;
    RawBytes answer_;
    std::size_t sent_ = 0;
};

// Hands out sockets that read and write straight between the system and the caller's memory, so
// that bodies and answers are not copied through a buffer of the socket's on the way.
class UnbufferedServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

// Lives on the channel's thread: accepts connections and gives each its own handler.
class ByteChannelServer : public QObject {
public:
    explicit ByteChannelServer(ByteChannel &channel) : channel_(channel) {}

    std::uint16_t listen() {
        server_ = new UnbufferedServer(this);
        server_->setMaxPendingConnections(kMaxConnections);
        if (!server_->listen(QHostAddress::LocalHost, 0)) return 0;
        identity_.host = fmt::format("127.0.0.1:{}", server_->serverPort());
        identity_.origin = channel_.options_.origin;
        identity_.secret = channel_.secret_;
        identity_.maxUpload = channel_.options_.maxUpload;
        connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
        return server_->serverPort();
    }

private:
    void accept() {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            if (findChildren<QTcpSocket *>().size() > kMaxConnections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            socket->setParent(this);
            new ChannelConnection(socket, channel_, identity_);
        }
    }

    ByteChannel &channel_;
    QTcpServer *server_ = nullptr;
    ChannelIdentity identity_;
};

ByteChannel::ByteChannel(ByteChannelOptions options)
    : options_(std::move(options)), secret_(randomToken() + randomToken()),
      answers_(options_.lifetime, SIZE_MAX), uploads_(options_.lifetime, options_.uploadCapacity) {
    thread_.setObjectName("qmr-byte-channel");
    thread_.start();
    server_ = new ByteChannelServer(*this);
    server_->moveToThread(&thread_);
    QMetaObject::invokeMethod(server_, [this] { port_ = server_->listen(); }, Qt::BlockingQueuedConnection);
}

ByteChannel::~ByteChannel() {
    QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

std::string ByteChannel::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string ByteChannel::parkAnswer(RawBytes bytes) { return *answers_.park(std::move(bytes)); }

std::optional<Bytes> ByteChannel::takeUpload(std::string_view token) { return uploads_.take(token); }

std::pair<std::string, std::shared_ptr<ByteStream>> ByteChannel::openStream() {
    auto stream = std::make_shared<ByteStream>();
    std::string token = randomToken();
    QMutexLocker lock(&streamsMutex_);
    std::erase_if(streams_, [](const auto &entry) { return entry.second.expired(); });
    streams_.emplace(token, stream);
    return {std::move(token), std::move(stream)};
}

std::shared_ptr<ByteStream> ByteChannel::takeStream(std::string_view token) {
    QMutexLocker lock(&streamsMutex_);
    auto it = streams_.find(token);
    if (it == streams_.end()) return nullptr;
    std::shared_ptr<ByteStream> stream = it->second.lock();
    streams_.erase(it);
    return stream;
}

} // namespace qmr
