// Raw bytes between the page and the host at the machine's speed, in both directions: a small
// HTTP/1.1 endpoint on 127.0.0.1 that answers only the app's own page (the rules are in
// byte_channel_rules.h). The web channel carries text only, and a scheme handler of this Qt cannot
// read a request's body, so bytes go this way instead of as Base64 inside JSON:
//   - POST /upload: the page sends bytes ahead of a command and gets a token back; the command
//     names the token and takes the bytes (`takeUpload`).
//   - GET /bytes/<token>: the page reads a raw-byte answer once (`parkAnswer`); it is streamed,
//     and the pages already sent are given back to the system as it goes, so that a long answer
//     (hours of decoded audio) is never held twice.
//   - GET /stream: the page opens a stream that a command then writes into while it works (the
//     samples of a decode in progress). The body starts at once with the stream's token and a line
//     feed; the page passes the token to the command (`takeStream`), and the rest of the body
//     follows as the command writes it (see stream_sender.h).
// The secret is made anew at every launch and handed only to the app's page, with the address.
//
// Threads: the endpoint runs on a thread of its own; every public method may be called from any thread.
#pragma once

#include <QThread>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/byte_stream.h"
#include "host/command_table.h"
#include "parked_bytes.h"

namespace qmr {

class ByteChannelServer;
class ChannelConnection;

struct ByteChannelOptions {
    std::string origin = "app://localhost";
    std::uint64_t maxUpload = std::uint64_t(1) << 30;
    // Uploads waiting for their command, in all.
    std::size_t uploadCapacity = std::size_t(2) << 30;
    // Bytes nobody picked up are dropped after this long.
    std::chrono::seconds lifetime{600};
    // A connection that moves nothing for this long is closed.
    std::chrono::milliseconds idleLimit{30000};
};

class ByteChannel {
public:
    explicit ByteChannel(ByteChannelOptions options = {});
    ~ByteChannel();
    ByteChannel(const ByteChannel &) = delete;
    ByteChannel &operator=(const ByteChannel &) = delete;

    // False when no port could be opened; the page then falls back to Base64 for its uploads.
    bool listening() const { return port_ != 0; }
    // "http://127.0.0.1:<port>"
    std::string url() const;
    const std::string &secret() const { return secret_; }

    // Keeps a raw-byte answer for the page; it reads it once from url() + "/bytes/" + the token.
    std::string parkAnswer(RawBytes bytes);
    std::optional<Bytes> takeUpload(std::string_view token);
    // The stream the page opened under this token, once; nothing when it is unknown, taken, or
    // its reader has already gone.
    std::shared_ptr<ByteStream> takeStream(std::string_view token);

private:
    friend class ByteChannelServer;
    friend class ChannelConnection;
class ChannelConnection;

    const ByteChannelOptions options_;
    const std::string secret_;
    ParkedBytes<RawBytes> answers_;
    ParkedBytes<Bytes> uploads_;
    // Streams opened by the page and not yet taken by a command; the connection owns each.
    std::pair<std::string, std::shared_ptr<ByteStream>> openStream();
    QMutex streamsMutex_;
    std::map<std::string, std::weak_ptr<ByteStream>, std::less<>> streams_;
    QThread thread_;
    ByteChannelServer *server_ = nullptr;
    std::uint16_t port_ = 0;
};

} // namespace qmr
