// Sends a byte stream to the page as the body of one HTTP response, while its writer still
// produces it: each chunk the writer hands over goes out as one chunk of the chunked transfer
// coding, in slices as the socket drains, and is let go once sent. A clean end sends the closing
// empty chunk; a failed stream is cut without it, which the page's reader sees as an error, so a
// part is never taken for the whole. The page closing the connection cancels the stream.
//
// Threads: lives on the byte channel's thread, as a child of its socket.
#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <string>

#include "host/base/byte_stream.h"

class QTcpSocket;

namespace qmr {

class StreamSender : public QObject {
public:
    // Writes `head` (the response head and any opening chunks) at once, then the stream as it comes.
    StreamSender(QTcpSocket *socket, std::shared_ptr<ByteStream> stream, const std::string &head);
    ~StreamSender() override;
    StreamSender(const StreamSender &) = delete;
    StreamSender &operator=(const StreamSender &) = delete;

private:
    void pump();
    void write(std::string_view text);

    QTcpSocket *socket_;
    std::shared_ptr<ByteStream> stream_;
    RawBytes chunk_;
    std::size_t sent_ = 0;
    bool ended_ = false;
};

} // namespace qmr
