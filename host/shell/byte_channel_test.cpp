// The byte channel answers the app's own page and nobody else: every refusal below is one way in
// that must stay shut. The rules are tested as pure decisions, then over real loopback connections.
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "byte_channel.h"
#include "byte_channel_rules.h"

namespace qmr {
namespace {

// The maxUpload of 1000 sets the limit the upload cases pin at either side: 1000 is served, 1001
// is refused.
const ChannelIdentity kIdentity{"127.0.0.1:4100", "app://localhost", "s3cret-s3cret", 1000};

// An empty host or origin leaves that header out. `extra` must end each of its lines with CR LF,
// and the final CR LF ends the head.
std::string head(std::string_view method, std::string_view target, std::string_view extra = "",
                 std::string_view host = "127.0.0.1:4100", std::string_view origin = "app://localhost") {
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (!host.empty()) text += "Host: " + std::string(host) + "\r\n";
    if (!origin.empty()) text += "Origin: " + std::string(origin) + "\r\n";
    return text + std::string(extra) + "\r\n";
}

constexpr std::string_view kAuth = "Authorization: Bearer s3cret-s3cret\r\n";

ChannelVerdict judge(const std::string &text) {
    auto parsed = parseRequestHead(text);
    // A head that does not parse yields a default verdict: Refused, status 400, no CORS. This
    // matches what the table expects for malformed requests.
    if (!parsed) return ChannelVerdict{};
    return judgeRequest(*parsed, kIdentity);
}

TEST(ByteChannelRules, ServeTheAppsPageItsFourKindsOfRequest) {
    auto upload = judge(head("POST", "/upload", std::string(kAuth) + "Content-Length: 1000\r\n"));
    EXPECT_EQ(upload.route, ChannelRoute::Upload);
    EXPECT_EQ(upload.length, 1000u);
    EXPECT_TRUE(upload.corsAllowed);

    auto answer = judge(head("GET", "/bytes/0123abcd", kAuth));
    EXPECT_EQ(answer.route, ChannelRoute::Answer);
    EXPECT_EQ(answer.token, "0123abcd");

    EXPECT_EQ(judge(head("GET", "/stream", kAuth)).route, ChannelRoute::Stream);

    // Each of the three paths gets a preflight for its own method, with Authorization as the only
    // header asked for.
    for (auto [path, method] : {std::pair{"/upload", "POST"}, std::pair{"/bytes/ff00", "GET"}, std::pair{"/stream", "GET"}}) {
        auto preflight = judge(head("OPTIONS", path,
                                    std::string("Access-Control-Request-Method: ") + method +
                                        "\r\nAccess-Control-Request-Headers: Authorization\r\n"));
        EXPECT_EQ(preflight.route, ChannelRoute::Preflight) << path;
    }
}

TEST(ByteChannelRules, RefuseEveryOtherRequest) {
    const std::string auth(kAuth);
    struct Case {
        const char *what;
        std::string text;
        int status;
        bool cors;
    } cases[] = {
        {"HTTP/1.0", "GET /bytes/ab HTTP/1.0\r\nHost: 127.0.0.1:4100\r\n\r\n", 400, false},
        {"a header line without a colon", head("GET", "/bytes/ab", "Bogus\r\n" + auth), 400, false},
        {"a control character in a value", head("GET", "/bytes/ab", "X: a\x01" "b\r\n" + auth), 400, false},
        {"a target that is not a path", head("GET", "http://127.0.0.1:4100/bytes/ab", auth), 400, false},
        {"no Host", head("GET", "/bytes/ab", auth, ""), 403, false},
        {"another port", head("GET", "/bytes/ab", auth, "127.0.0.1:4101"), 403, false},
        {"a name for the loopback address", head("GET", "/bytes/ab", auth, "localhost:4100"), 403, false},
        {"a rebound public name", head("GET", "/bytes/ab", auth, "evil.example:4100"), 403, false},
        {"Host twice", head("GET", "/bytes/ab", "Host: 127.0.0.1:4100\r\n" + auth), 400, false},
        {"no Origin", head("GET", "/bytes/ab", auth, "127.0.0.1:4100", ""), 403, false},
        {"another site", head("GET", "/bytes/ab", auth, "127.0.0.1:4100", "https://evil.example"), 403, false},
        {"an opaque origin", head("GET", "/bytes/ab", auth, "127.0.0.1:4100", "null"), 403, false},
        {"a look-alike origin", head("GET", "/bytes/ab", auth, "127.0.0.1:4100", "app://localhost.evil"), 403, false},
        {"Origin twice", head("GET", "/bytes/ab", "Origin: app://localhost\r\n" + auth), 400, false},
        {"no secret", head("GET", "/bytes/ab"), 401, true},
        {"a wrong secret", head("GET", "/bytes/ab", "Authorization: Bearer s3cret-s3creT\r\n"), 401, true},
        {"a prefix of the secret", head("GET", "/bytes/ab", "Authorization: Bearer s3cret\r\n"), 401, true},
        {"the secret in another scheme", head("GET", "/bytes/ab", "Authorization: Basic s3cret-s3cret\r\n"), 401, true},
        {"the secret twice", head("GET", "/bytes/ab", auth + auth), 400, false},
        {"an unknown path", head("GET", "/files/etc/passwd", auth), 404, true},
        {"a token that is not hex", head("GET", "/bytes/../../x", auth), 404, true},
        {"reading the upload path", head("GET", "/upload", auth), 405, true},
        {"posting to an answer", head("POST", "/bytes/ab", auth + "Content-Length: 1\r\n"), 405, true},
        {"an upload without a length", head("POST", "/upload", auth), 411, true},
        {"a chunked upload", head("POST", "/upload", auth + "Transfer-Encoding: chunked\r\n"), 411, true},
        {"a length that is no number", head("POST", "/upload", auth + "Content-Length: 12x\r\n"), 411, true},
        {"a negative length", head("POST", "/upload", auth + "Content-Length: -1\r\n"), 411, true},
        {"an upload over the limit", head("POST", "/upload", auth + "Content-Length: 1001\r\n"), 413, true},
        {"a preflight for another method",
         head("OPTIONS", "/upload", "Access-Control-Request-Method: PUT\r\n"), 403, true},
        {"a preflight for another header",
         head("OPTIONS", "/upload", "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: authorization, x-other\r\n"),
         403, true},
        {"a preflight for an unknown path", head("OPTIONS", "/other", "Access-Control-Request-Method: GET\r\n"), 403, true},
        {"a preflight from another site",
         head("OPTIONS", "/upload", "Access-Control-Request-Method: POST\r\n", "127.0.0.1:4100", "https://evil.example"), 403,
         false},
    };
    // Each case must be refused with its own status and CORS flag, so a check that moves earlier
    // or later in judgeRequest shows up here.
    for (const auto &c : cases) {
        auto verdict = judge(c.text);
        EXPECT_EQ(verdict.route, ChannelRoute::Refused) << c.what;
        EXPECT_EQ(verdict.status, c.status) << c.what;
        EXPECT_EQ(verdict.corsAllowed, c.cors) << c.what;
    }
}

TEST(ByteChannelRules, CompareSecretsWholly) {
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abd", "abc"));
    EXPECT_FALSE(sameSecret("ab", "abc"));
    // Two empty strings are equal, yet they are refused, because an empty expected secret never
    // matches.
    EXPECT_FALSE(sameSecret("", ""));
}

// One request over a real connection; answers the whole response as text ("" when none came).
std::string roundTrip(const ByteChannel &channel, const std::string &request, const char *address = "127.0.0.1") {
    QTcpSocket socket;
    socket.connectToHost(address, QUrl(QString::fromStdString(channel.url())).port());
    if (!socket.waitForConnected(3000)) return "";
    socket.write(request.data(), qint64(request.size()));
    socket.waitForBytesWritten(3000);
    std::string response;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000)) {
        response += socket.readAll().toStdString();
    }
    // Bytes that arrive together with the close are still read after the loop ends.
    response += socket.readAll().toStdString();
    return response;
}

// The same, written a few bytes at a time, each piece on its own way, so that the head's end and
// the body are split across the server's reads.
std::string roundTripInPieces(const ByteChannel &channel, const std::string &request, std::size_t piece) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", QUrl(QString::fromStdString(channel.url())).port());
    if (!socket.waitForConnected(3000)) return "";
    // The last piece may be shorter: with piece 7 and a 100-byte request it is 2 bytes.
    for (std::size_t at = 0; at < request.size(); at += piece) {
        socket.write(request.data() + at, qint64(std::min(piece, request.size() - at)));
        socket.waitForBytesWritten(3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string response;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000)) {
        response += socket.readAll().toStdString();
    }
    return response + socket.readAll().toStdString();
}

std::string requestTo(const ByteChannel &channel, std::string_view method, const std::string &target,
                      std::string_view extra, const std::string &body = "") {
    const std::string host = channel.url().substr(std::string("http://").size());
    return std::string(method) + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: app://localhost\r\n" +
           std::string(extra) + "\r\n" + body;
}

std::string auth(const ByteChannel &channel) { return "Authorization: Bearer " + channel.secret() + "\r\n"; }

// Everything after the first blank line. For an upload this is the token the channel returned as
// text/plain.
std::string bodyOf(const std::string &response) { return response.substr(response.find("\r\n\r\n") + 4); }

TEST(ByteChannel, ListensOnTheLoopbackAddressOnlyWithASecretOfItsOwn) {
    ByteChannel channel, other;
    ASSERT_TRUE(channel.listening());
    EXPECT_TRUE(channel.url().starts_with("http://127.0.0.1:"));
    // At least 64 characters is expected, since ByteChannel builds its secret from two random
    // tokens.
    EXPECT_GE(channel.secret().size(), 64u);
    EXPECT_NE(channel.secret(), other.secret());
    // Another loopback address of this machine reaches the same interface, but nothing listens there.
    EXPECT_EQ(roundTrip(channel, requestTo(channel, "GET", "/bytes/ab", auth(channel)), "127.0.0.2"), "");
}

TEST(ByteChannel, TakesBytesFromThePageAndHandsThemToOneCommand) {
    ByteChannel channel;
    // The pattern i*131>>3 fills 300000 bytes with values that include zeros, so any truncation or
    // text handling of the body would fail the comparison.
    std::string body(300000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 131 >> 3);
    auto response = roundTrip(channel, requestTo(channel, "POST", "/upload",
                                                auth(channel) + "Content-Length: " + std::to_string(body.size()) + "\r\n", body));
    ASSERT_TRUE(response.starts_with("HTTP/1.1 200 ")) << response;
    EXPECT_NE(response.find("Access-Control-Allow-Origin: app://localhost\r\n"), std::string::npos);
    const std::string token = bodyOf(response);
    auto taken = channel.takeUpload(token);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(std::string(taken->begin(), taken->end()) == body);
    // A second take of the same token gives nothing, since each upload is handed to one command
    // only.
    EXPECT_FALSE(channel.takeUpload(token));
}

TEST(ByteChannel, TakesARequestThatArrivesInPieces) {
    ByteChannel channel;
    const std::string body = "0123456789abcdefghij";
    const std::string request =
        requestTo(channel, "POST", "/upload", auth(channel) + "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
    // With pieces of 1 byte, the blank line that ends the head arrives a byte at a time. This
    // exercises the server's search that restarts three bytes before the previous end of its head
    // buffer.
    for (std::size_t piece : {1, 3, 7}) {
        auto response = roundTripInPieces(channel, request, piece);
        ASSERT_TRUE(response.starts_with("HTTP/1.1 200 ")) << piece << ": " << response;
        auto taken = channel.takeUpload(bodyOf(response));
        ASSERT_TRUE(taken) << piece;
        EXPECT_EQ(std::string(taken->begin(), taken->end()), body) << piece;
    }
}

TEST(ByteChannel, HandsAnAnswerToThePageOnce) {
    ByteChannel channel;
    // 3 << 20 is 3145728 bytes, three times the server's 1 MiB slice, so the answer goes out over
    // several writes.
    Bytes bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + (i >> 12));
    // A copy is parked, so `bytes` stays for the comparison below.
    const std::string token = channel.parkAnswer(Bytes(bytes));
    auto response = roundTrip(channel, requestTo(channel, "GET", "/bytes/" + token, auth(channel)));
    ASSERT_TRUE(response.starts_with("HTTP/1.1 200 ")) << response.substr(0, 200);
    EXPECT_NE(response.find("Content-Length: 3145728\r\n"), std::string::npos);
    EXPECT_TRUE(bodyOf(response) == std::string(bytes.begin(), bytes.end()));
    // The answer was taken by the first read, so the same token now gets 404.
    EXPECT_TRUE(roundTrip(channel, requestTo(channel, "GET", "/bytes/" + token, auth(channel))).starts_with("HTTP/1.1 404 "));
}

// Opens GET /stream on `socket` and answers what arrives at once: the response head and the
// chunk that names the stream's token.
std::string openStream(const ByteChannel &channel, QTcpSocket &socket) {
    socket.connectToHost("127.0.0.1", QUrl(QString::fromStdString(channel.url())).port());
    if (!socket.waitForConnected(3000)) return "";
    const std::string request = requestTo(channel, "GET", "/stream", auth(channel));
    socket.write(request.data(), qint64(request.size()));
    std::string opening;
    while (!opening.ends_with("\n\r\n") && socket.waitForReadyRead(3000)) opening += socket.readAll().toStdString();
    return opening;
}

// The token on the body's first line (the chunk "21\r\n<32 hex digits>\n\r\n").
std::string tokenIn(const std::string &opening) {
    const std::size_t body = opening.find("\r\n\r\n");
    // The chunk size 21 is hex for 33: 32 token characters plus the line feed. The token therefore
    // starts 4 bytes after the blank line. Anything else gives "", which matches no stream.
    if (body == std::string::npos || opening.substr(body + 4, 4) != "21\r\n") return "";
    return opening.substr(body + 8, 32);
}

std::string restOf(QTcpSocket &socket) {
    std::string rest;
    // Reads until the channel closes the connection or 3 seconds pass with nothing new.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        rest += socket.readAll().toStdString();
    return rest + socket.readAll().toStdString();
}

TEST(ByteChannel, StreamsWhatACommandWritesWhileItWritesAndEndsCleanly) {
    ByteChannel channel;
    QTcpSocket socket;
    const std::string opening = openStream(channel, socket);
    ASSERT_TRUE(opening.starts_with("HTTP/1.1 200 ")) << opening;
    EXPECT_NE(opening.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_NE(opening.find("Access-Control-Allow-Origin: app://localhost\r\n"), std::string::npos);
    const std::string token = tokenIn(opening);
    std::shared_ptr<ByteStream> stream = channel.takeStream(token);
    ASSERT_TRUE(stream);
    // A stream is handed to one command only.
    EXPECT_FALSE(channel.takeStream(token));

    stream->write(Bytes{'a', 'b', 'c'});
    std::string first;
    while (first.find("abc") == std::string::npos && socket.waitForReadyRead(3000)) first += socket.readAll().toStdString();
    // The three bytes arrive as their own chunk while the stream is still open.
    EXPECT_EQ(first, "3\r\nabc\r\n"); // sent before the stream ends
    stream->write(Bytes(20, 'x'));
    stream->finish();
    // 14 is hex for the 20 x's, and the zero-length chunk marks a clean end.
    EXPECT_EQ(restOf(socket), "14\r\n" + std::string(20, 'x') + "\r\n0\r\n\r\n");
}

TEST(ByteChannel, CutsAFailedStreamWithoutItsEndAndCancelsOneThePageCloses) {
    ByteChannel channel;
    QTcpSocket failing;
    std::shared_ptr<ByteStream> stream = channel.takeStream(tokenIn(openStream(channel, failing)));
    ASSERT_TRUE(stream);
    stream->write(Bytes{'a'});
    stream->fail();
    // A failed stream is cut off without the terminating zero chunk, so the reader can tell it
    // from a complete body.
    EXPECT_EQ(restOf(failing).find("0\r\n\r\n"), std::string::npos);

    QTcpSocket closing;
    std::shared_ptr<ByteStream> abandoned = channel.takeStream(tokenIn(openStream(channel, closing)));
    ASSERT_TRUE(abandoned);
    // The client drops the connection, and the stream's stop token must be requested. It is polled
    // up to 300 times every 10 ms, about 3 seconds in all.
    closing.abort();
    std::stop_token stop = abandoned->stopToken();
    for (int i = 0; i < 300 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stop.stop_requested());

    // A stream whose page went away before any command took it is not handed out.
    QTcpSocket early;
    const std::string token = tokenIn(openStream(channel, early));
    // Only a weak reference to the stream is kept. Once the aborted connection lets go of it,
    // takeStream finds it expired and returns nothing.
    early.abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(channel.takeStream(token));
}

TEST(ByteChannel, RefusesOverTheWireAndKeepsNothing) {
    ByteChannelOptions options;
    options.maxUpload = 10;
    ByteChannel channel(options);
    const std::string token = channel.parkAnswer(Bytes{1, 2, 3});
    // The wrong secret has the right length, so it is refused by the byte comparison rather than
    // by the length check.
    const std::string wrongSecret = "Authorization: Bearer " + std::string(channel.secret().size(), 'x') + "\r\n";

    // A foreign Origin is refused before CORS is allowed, so no Access-Control-Allow-Origin header
    // is sent.
    auto stranger = roundTrip(channel, "GET /bytes/" + token + " HTTP/1.1\r\nHost: " + channel.url().substr(7) +
                                          "\r\nOrigin: https://evil.example\r\n" + auth(channel) + "\r\n");
    EXPECT_TRUE(stranger.starts_with("HTTP/1.1 403 ")) << stranger;
    EXPECT_EQ(stranger.find("Access-Control-Allow-Origin"), std::string::npos);
    EXPECT_TRUE(roundTrip(channel, requestTo(channel, "GET", "/bytes/" + token, wrongSecret)).starts_with("HTTP/1.1 401 "));
    // 11 bytes against a limit of 10 is refused as too large, before any body is read.
    EXPECT_TRUE(roundTrip(channel, requestTo(channel, "POST", "/upload", auth(channel) + "Content-Length: 11\r\n", "01234567890"))
                    .starts_with("HTTP/1.1 413 "));
    // 20000 bytes with no blank line pass the 16 KiB head limit, so the server answers 431 without
    // waiting for more.
    EXPECT_TRUE(roundTrip(channel, std::string(20000, 'A')).starts_with("HTTP/1.1 431 "));
    // The refused requests took nothing: the answer is still there for the page.
    EXPECT_TRUE(roundTrip(channel, requestTo(channel, "GET", "/bytes/" + token, auth(channel))).starts_with("HTTP/1.1 200 "));
}

TEST(ByteChannel, ClosesAConnectionThatStallsAndKeepsNoPartOfItsBody) {
    ByteChannelOptions options;
    options.idleLimit = std::chrono::milliseconds(200);
    ByteChannel channel(options);
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", QUrl(QString::fromStdString(channel.url())).port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    // Content-Length promises 100 bytes but only "half" is sent. With a 200 ms idle limit the
    // server drops the connection without any response and keeps nothing.
    const std::string start = requestTo(channel, "POST", "/upload", auth(channel) + "Content-Length: 100\r\n", "half");
    socket.write(start.data(), qint64(start.size()));
    socket.waitForBytesWritten(3000);
    EXPECT_TRUE(socket.waitForDisconnected(5000));
    EXPECT_EQ(socket.readAll(), QByteArray());
}

TEST(ParkedBytes, HandEachOverOnceAndDropWhatNobodyTakes) {
    // Lifetime is 50 ms and capacity 10 bytes in all.
    ParkedBytes<Bytes> parked(std::chrono::milliseconds(50), 10);
    auto token = parked.park(Bytes{1, 2, 3});
    ASSERT_TRUE(token);
    // Tokens are 32 characters long.
    EXPECT_EQ(token->size(), 32u);
    // Three bytes are held, so eight more would make 11, over the capacity of 10.
    EXPECT_FALSE(parked.park(Bytes(8)));
    EXPECT_EQ(parked.take(*token), (Bytes{1, 2, 3}));
    EXPECT_FALSE(parked.take(*token));

    // Taking the first bytes freed the capacity, so exactly 10 fit. After 80 ms, past the 50 ms
    // lifetime, they are dropped and nothing is held.
    auto forgotten = parked.park(Bytes(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(parked.take(*forgotten));
    EXPECT_EQ(parked.held(), 0u);
}

} // namespace
} // namespace qmr
