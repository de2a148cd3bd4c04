#include "stream_sender.h"

#include <QMetaObject>
#include <QTcpSocket>

#include <algorithm>
#include <fmt/format.h>

namespace qmr {

namespace {

// Written as the socket drains, so only about this much is queued in it at a time.
constexpr qint64 kSlice = 1 << 20;

} // namespace

StreamSender::StreamSender(QTcpSocket *socket, std::shared_ptr<ByteStream> stream, const std::string &head)
    : QObject(socket), socket_(socket), stream_(std::move(stream)) {
    write(head);
    // The writer calls this on its own thread: the sending happens on this one.
    stream_->setOnReady([this] { QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (!ended_) stream_->cancel();
        ended_ = true;
    });
    pump();
}

StreamSender::~StreamSender() {
    stream_->setOnReady({});
    if (!ended_) stream_->cancel();
}

void StreamSender::write(std::string_view text) { socket_->write(text.data(), qint64(text.size())); }

void StreamSender::pump() {
    while (!ended_ && socket_->bytesToWrite() < kSlice) {
        if (sent_ < chunk_.size()) {
            const auto slice = static_cast<qint64>(std::min<std::size_t>(kSlice, chunk_.size() - sent_));
            socket_->write(reinterpret_cast<const char *>(chunk_.data() + sent_), slice);
            sent_ += static_cast<std::size_t>(slice);
            // The socket has written what it was given, or kept a copy of what the system did not take.
            chunk_.discardBefore(sent_);
            if (sent_ == chunk_.size()) {
                write("\r\n");
                chunk_ = RawBytes();
                sent_ = 0;
            }
            continue;
        }
        // The state is read before taking: once it has ended, nothing more is written, so an empty
        // take then means that everything has been sent.
        const ByteStream::State state = stream_->state();
        if (std::optional<RawBytes> next = stream_->take()) {
            chunk_ = std::move(*next);
            write(fmt::format("{:x}\r\n", chunk_.size()));
            continue;
        }
        if (state == ByteStream::State::Open) return;
        ended_ = true;
        if (state == ByteStream::State::Failed) {
            socket_->abort();
            return;
        }
        write("0\r\n\r\n");
        socket_->disconnectFromHost();
    }
}

} // namespace qmr
