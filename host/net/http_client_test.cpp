/*
 * Exercises the HTTP commands ("http_request", "http_binary", "http_upload_file") and the
 * lower-level client calls against a loopback server whose answer depends on the request path, as
 * set out in answerByPath. Each test builds JSON arguments through the HttpBridge fixture and runs
 * a command with call or runCommand. It then checks both the reply and what the server recorded.
 * The checks cover status and body encoding, header order and repeats, exact bodies, refusals
 * before any connection, libcurl error text, per-command time limits, streamed uploads, body size
 * limits, and cancellation.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/net/http_client.h"
#include "host/net/loopback_server.h"
#include "host/net/net_commands.h"
#include "host/base/test_support.h"

namespace qmr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call;
using testing::LoopbackServer;
using testing::ReceivedRequest;
using testing::ResponseWriter;

// Each path gets a fixed answer, so a test picks the behaviour it needs by URL; any path not
// listed, such as "/" or "/upload", gets 201 "created". HEAD is matched first, whatever the path,
// and declares 1234 bytes without sending them, so the empty body expected for it shows the client
// read no body after HEAD.
void answerByPath(const ReceivedRequest &request, ResponseWriter &out) {
    if (request.method == "HEAD") out.head(200, {{"Content-Length", "1234"}});
    else if (request.target == "/missing") out.respond(404, "<html><body>Not here</body></html>", {{"Content-Type", "text/html"}});
    else if (request.target == "/latin1") out.respond(200, "caf\xE9 \xFF!", {{"Content-Type", "text/plain; charset=utf-8"}});
    else if (request.target == "/moved") out.respond(302, "", {{"Location", "/landed"}});
    else if (request.target == "/landed") out.respond(200, "landed");
    else if (request.target == "/busy") out.respond(429, "slow down", {{"Retry-After", "7"}});
    else if (request.target == "/slow") {
        // pause returns false once the server starts shutting down, and then no answer is written.
        if (out.pause(3s)) out.respond(200, "late");
    } else if (request.target == "/huge") {
        // Declares far more than any answer may hold, and sends little of it.
        if (out.head(200, {{"Content-Length", std::to_string(600ull << 20)}})) out.write(std::string(1000, 'x'));
    } else if (request.target == "/endless") {
        // Without Content-Length the body ends only when the connection closes; a head that could
        // not be sent means the client is gone.
        if (!out.head(200)) return;
        const std::string piece(64 * 1024, 'e');
        // Sends at most 64 pieces of 64 KiB, 4 MiB in all, and stops as soon as a write fails, for
        // example after the client has closed the connection.
        for (int i = 0; i < 64 && out.write(piece); ++i) {}
    } else if (request.target == "/stalls") {
        // Declares 100 bytes but sends only the 11 of "first bytes", then goes quiet for 5 s, so
        // the client is left waiting for the other 89.
        if (out.head(200, {{"Content-Length", "100"}}) && out.write("first bytes")) out.pause(5s);
    } else out.respond(201, "created");
}

// A `headers` argument: a JSON array of [name, value] arrays.
Json headerList(std::initializer_list<std::pair<const char *, const char *>> pairs) {
    // Each pair becomes its own two-element array, so repeated names stay separate entries in the
    // order given.
    Json list = Json::array();
    for (const auto &[name, value] : pairs) list.push_back(Json::array({name, value}));
    return list;
}

// Each test gets a fresh server, so server.requests() holds only what that test sent.
class HttpBridge : public ::testing::Test {
protected:
    LoopbackServer server{answerByPath};

    Json args(std::string method, std::string path, Json headers = Json::array()) const {
        // Every command takes method, url and headers; callers add the body key the command needs.
        return {{"method", std::move(method)}, {"url", server.url(path)}, {"headers", std::move(headers)}};
    }
    ReceivedRequest onlyRequest() const {
        auto all = server.requests();
        // A non-fatal check, so on a mismatch the test goes on with the first request or an empty
        // one instead of reading past the end.
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? ReceivedRequest{} : all.front();
    }
};

// The 404 and 429 come back as successful replies carrying their status, the 302 is followed to
// /landed, bytes that are not valid UTF-8 are replaced instead of failing the command, and
// Retry-After is passed on as retryAfter.
TEST_F(HttpBridge, EveryFinalStatusIsAnAnswerWithItsBodyAsUtf8) {
    struct Case {
        const char *method;
        const char *path;
        const char *json;
    } cases[] = {
        {"GET", "/missing", R"({"status":404,"body":"<html><body>Not here</body></html>"})"},
        {"GET", "/latin1", "{\"status\":200,\"body\":\"caf\xEF\xBF\xBD \xEF\xBF\xBD!\"}"},
        {"GET", "/moved", R"({"status":200,"body":"landed"})"},
        {"HEAD", "/file", R"({"status":200,"body":""})"},
        {"GET", "/busy", R"({"status":429,"body":"slow down","retryAfter":"7"})"},
    };
    for (const auto &c : cases) {
        Json a = args(c.method, c.path);
        // http_request takes a null body for requests that carry none.
        a["body"] = nullptr;
        auto reply = call("http_request", a);
        ASSERT_TRUE(reply.ok()) << c.path << ": " << reply.message();
        // The encoded JSON is compared whole, so key order and the absence of extra keys
        // (retryAfter only when the server sent one) are checked too.
        EXPECT_EQ(reply.encodedJson(), c.json);
    }
}

TEST_F(HttpBridge, HeadersGoOutInOrderWithRepeatedNamesAndOurUserAgent) {
    // "X-Tag" twice and an empty value show that headers are neither merged nor dropped.
    Json a = args("GET", "/", headerList({{"X-Tag", "one"}, {"Authorization", "Bearer k"}, {"X-Tag", "two"}, {"X-Empty", ""}}));
    a["body"] = nullptr;
    ASSERT_TRUE(call("http_request", a).ok());
    ReceivedRequest seen = onlyRequest();
    EXPECT_EQ(seen.values("X-Tag"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(seen.value("X-Empty"), "");
    EXPECT_EQ(seen.value("User-Agent"), "Quillmere (desktop transcription app)");
    // Nothing the page did not ask for: no form content type, no 100-continue handshake.
    EXPECT_FALSE(seen.value("Content-Type"));
    // value() gives nullopt only when the header is absent, so these fail if the client added
    // either header on its own.
    EXPECT_FALSE(seen.value("Expect"));
}

TEST_F(HttpBridge, BodiesArriveExactlyAsGiven) {
    // A null body sends no Content-Length at all, while an empty one sends 0; PROPFIND and
    // lower-case "patch" must reach the server unchanged. The PROPFIND body is 21 bytes of XML
    // prologue, 3 of "caf" and 2 more, 26 in all; "AAEC/w==" is base64 for the 4 bytes in
    // received.
    struct Case {
        const char *command;
        const char *method;
        const char *key;
        Json body;
        std::optional<std::string> contentLength;
        std::string received;
    } cases[] = {
        {"http_request", "POST", "body", nullptr, std::nullopt, ""},
        {"http_request", "PROPFIND", "body", "<?xml version=\"1.0\"?>caf\xC3\xA9", "26", "<?xml version=\"1.0\"?>caf\xC3\xA9"},
        {"http_request", "patch", "body", "", "0", ""},
        {"http_binary", "PUT", "bodyBase64", "", "0", ""},
        {"http_binary", "POST", "bodyBase64", "AAEC/w==", "4", std::string("\x00\x01\x02\xFF", 4)},
    };
    for (const auto &c : cases) {
        // A server of its own per case, so exactly one request is expected each time.
        LoopbackServer fresh{answerByPath};
        Json a = {{"method", c.method}, {"url", fresh.url("/")}, {"headers", Json::array()}, {c.key, c.body}};
        auto reply = call(c.command, a);
        ASSERT_TRUE(reply.ok()) << c.command << " " << c.method << ": " << reply.message();
        ASSERT_EQ(fresh.requests().size(), 1u);
        ReceivedRequest seen = fresh.requests().front();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.value("Content-Length"), c.contentLength) << c.method;
        EXPECT_EQ(seen.body, c.received) << c.method;
    }
}

TEST_F(HttpBridge, BytesSentAheadGoOutByteForByteOnce) {
    // 3 MiB of bytes from a multiplicative pattern, so a reordered, dropped or repeated chunk
    // would change the body.
    Bytes body(3 << 20);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    testing::RecordingHost host;
    host.addUpload("piece", body);
    Json a = args("POST", "/");
    a["bodyUpload"] = "piece";
    auto reply = call(host, "http_binary", a);
    ASSERT_TRUE(reply.ok()) << reply.message();
    ReceivedRequest seen = onlyRequest();
    EXPECT_EQ(seen.value("Content-Length"), std::to_string(body.size()));
    EXPECT_TRUE(seen.body == std::string(body.begin(), body.end()));

    auto again = call(host, "http_binary", a);
    // The first command spends the token; the second fails before sending anything, so the server
    // still holds one request.
    EXPECT_EQ(again.message(), "no uploaded bytes under this token: each upload serves one command");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpBridge, RefusalsComeBeforeAnyNetworkActivityInTheirOrder) {
    testing::ScratchHome home;
    const fs::path existing = home.path() / "audio.bin";
    testing::writeFile(existing, "data");
    const std::string good = server.url("/");
    // Upper-case scheme, another scheme and a leading space are each refused as invalid URLs. The
    // last three cases pair a bad URL with another problem: http_binary reports bad base64 first,
    // and http_upload_file reports a missing file first and reaches the URL check only when the
    // file exists, which fixes the order of the checks.
    struct Case {
        const char *command;
        Json args;
        std::string message;
    } cases[] = {
        {"http_request", {{"method", "GET"}, {"url", "HTTP://127.0.0.1/"}, {"headers", Json::array()}, {"body", nullptr}}, "invalid URL"},
        {"http_request", {{"method", "GET"}, {"url", "ftp://127.0.0.1/"}, {"headers", Json::array()}, {"body", nullptr}}, "invalid URL"},
        {"http_request", {{"method", "GET"}, {"url", " " + good}, {"headers", Json::array()}, {"body", nullptr}}, "invalid URL"},
        {"http_request", {{"method", "GE T"}, {"url", good}, {"headers", Json::array()}, {"body", nullptr}}, "invalid HTTP method"},
        {"http_request", {{"method", ""}, {"url", good}, {"headers", Json::array()}, {"body", nullptr}}, "invalid HTTP method"},
        {"http_request", {{"method", "GET"}, {"url", good}, {"headers", headerList({{"X-Bad", "a\r\nInjected: yes"}})}, {"body", nullptr}}, "invalid HTTP header value"},
        {"http_request", {{"method", "GET"}, {"url", good}, {"headers", headerList({{"Bad Name", "a"}})}, {"body", nullptr}}, "invalid HTTP header name"},
        {"http_binary", {{"method", "PUT"}, {"url", "ftp://x/"}, {"headers", Json::array()}, {"bodyBase64", "AA*C"}}, "Invalid symbol 42, offset 2."},
        {"http_upload_file", {{"method", "POST"}, {"url", "ftp://x/"}, {"headers", Json::array()}, {"path", (home.path() / "gone.wav").string()}}, "No such file or directory (os error 2)"},
        {"http_upload_file", {{"method", "POST"}, {"url", "ftp://x/"}, {"headers", Json::array()}, {"path", existing.string()}}, "invalid URL"},
    };
    for (const auto &c : cases) {
        auto reply = call(c.command, c.args);
        ASSERT_FALSE(reply.ok()) << c.args.dump();
        EXPECT_EQ(reply.message(), c.message) << c.args.dump();
    }
    // None of the refused commands reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpBridge, HeadersMustBeAListOfStringPairs) {
    // The shapes tried are an object, a one-element pair, a non-string value, a triple, and a flat
    // list of strings.
    for (Json headers : {Json::object(), Json::array({Json::array({"a"})}), Json::array({Json::array({"a", 1})}),
                         Json::array({Json::array({"a", "b", "c"})}), Json::array({"a", "b"})}) {
        Json a = args("GET", "/", headers);
        a["body"] = nullptr;
        auto reply = call("http_request", a);
        ASSERT_FALSE(reply.ok());
        // The message names the argument, whatever the wrong shape was.
        EXPECT_NE(reply.message().find("`headers`"), std::string::npos) << reply.message();
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpBridge, FailuresOfTheExchangeUseTheClientsOwnText) {
    // A server created and destroyed inside the lambda leaves a port whose listener is closed, so
    // a connection there should be refused.
    const std::string refusedUrl = [] {
        LoopbackServer gone{answerByPath};
        return gone.url("/");
    }();
    // Failures of the exchange carry libcurl's own text, so expected messages come from
    // curl_easy_strerror and are compared as prefixes, leaving room for detail after them.
    const std::string malformed = curl_easy_strerror(CURLE_URL_MALFORMAT);
    // A space in the host, an unclosed IPv6 bracket, a port above 65535 and an embedded NUL (the
    // first 18 bytes include it) all count as malformed.
    struct Case {
        std::string url, message;
    } cases[] = {
        {"https://exa mple.com/", malformed},
        {"http://[::1/", malformed},
        {"http://127.0.0.1:99999/", malformed},
        {std::string("http://127.0.0.1/\0", 18) + "@elsewhere/", malformed},
        {refusedUrl, "Failed to connect to 127.0.0.1"},
    };
    for (const auto &c : cases) {
        auto reply = call("http_request", {{"method", "GET"}, {"url", c.url}, {"headers", Json::array()}, {"body", nullptr}});
        ASSERT_FALSE(reply.ok()) << c.url;
        EXPECT_TRUE(reply.message().starts_with(c.message)) << c.url << ": " << reply.message();
    }
}

// Each command runs under its own limit: only the command whose limit is short gives up early.
TEST_F(HttpBridge, EachCommandGivesUpAtItsOwnTimeLimit) {
    testing::ScratchHome home;
    const fs::path file = home.path() / "clip.wav";
    testing::writeFile(file, "RIFF");
    struct Case {
        const char *command;
        const char *key;
        Json body;
        // Points at the HttpLimits member that this case shortens.
        std::chrono::milliseconds HttpLimits::*limit;
    } cases[] = {
        {"http_request", "body", nullptr, &HttpLimits::request},
        {"http_binary", "bodyBase64", "", &HttpLimits::binary},
        {"http_upload_file", "path", file.string(), &HttpLimits::upload},
    };
    for (const auto &c : cases) {
        // Every limit starts at 60 s and only this case's member drops to 300 ms; /slow waits 3 s,
        // so a timeout within 2 s shows the shortened limit ended it.
        HttpLimits limits{60s, 60s, 60s};
        limits.*c.limit = 300ms;
        CommandTable table;
        // A new table per case registers the commands with this case's limits, and runCommand
        // below runs the command from that table.
        registerNetCommands(table, limits);
        Json a = args("POST", "/slow");
        a[c.key] = c.body;
        testing::RecordingHost host;
        auto started = std::chrono::steady_clock::now();
        Reply reply = runCommand(*table.find(c.command), a, host);
        ASSERT_FALSE(reply.ok()) << c.command;
        EXPECT_NE(reply.message().find("timed out"), std::string::npos) << reply.message();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << c.command;
    }
}

std::uint64_t residentBytes() {
    // The second field of statm is the resident size in pages, multiplied by the page size to give
    // bytes; an unreadable file leaves it 0.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(HttpBridge, UploadStreamsALargeFileWithoutHoldingIt) {
    testing::ScratchHome home;
    const fs::path file = home.path() / "long.wav";
    // 256 MiB, far above the 32 MiB allowance, so holding the file in memory could not pass.
    constexpr std::uint64_t kSize = 256ull << 20;
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
    {
        std::ofstream out(file, std::ios::binary);
        // The file is the 1 MiB block written 256 times.
        for (std::uint64_t written = 0; written < kSize; written += block.size()) out.write(block.data(), block.size());
    }

    const std::uint64_t before = residentBytes();
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{before};
    // Samples resident memory every 2 ms during the upload and keeps the highest value.
    std::thread sampler([&] {
        while (!done) {
            std::uint64_t now = residentBytes();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(2ms);
        }
    });
    auto reply = call("http_upload_file", {{"method", "POST"}, {"url", server.url("/upload")},
                                           {"headers", headerList({{"Content-Type", "audio/wav"}})}, {"path", file.string()}});
    done = true;
    sampler.join();

    ASSERT_TRUE(reply.ok()) << reply.message();
    EXPECT_EQ(reply.value()["status"], 201);
    ReceivedRequest seen = onlyRequest();
    // bodySize counts every byte while body keeps only the first 8 MiB, so the content check
    // covers just the first block.
    EXPECT_EQ(seen.bodySize, kSize);
    EXPECT_EQ(seen.value("Content-Length"), std::to_string(kSize));
    EXPECT_EQ(seen.value("Content-Type"), "audio/wav");
    EXPECT_EQ(seen.body.substr(0, block.size()), block);
    // The server keeps 8 MiB of what it receives; the rest of the growth is the client's.
    EXPECT_LT(peak - before, 32ull << 20);
}

TEST_F(HttpBridge, AnswersLargerThanTheLimitFailWithoutBeingGathered) {
    // Declared too large: refused at the head, before the body is read.
    auto started = std::chrono::steady_clock::now();
    auto reply = call("http_request", [&] {
        Json a = args("GET", "/huge");
        a["body"] = nullptr;
        return a;
    }());
    ASSERT_FALSE(reply.ok());
    // 600 MiB declared against the command's 512 MiB limit is refused from the head alone, without
    // waiting for a body.
    EXPECT_EQ(reply.message(), "response body larger than 512 MiB");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    // Not declared: refused once what arrived passes the limit.
    auto client = makeHttpClient(std::nullopt);
    ASSERT_TRUE(client);
    // The client functions are used directly so that a limit smaller than the command's can be
    // given.
    auto request = buildHttpRequest(std::move(*client), "GET", server.url("/endless"), {});
    ASSERT_TRUE(request);
    // /endless sends up to 4 MiB with no Content-Length, so the 1'000'000-byte limit is passed by
    // what arrives.
    auto result = sendAndCollect(*request, 1'000'000);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "response body larger than 1000000 bytes");
}

TEST_F(HttpBridge, AStopOrASilentServerEndsTheExchange) {
    struct Case {
        bool stop;
        std::string message;
    } cases[] = {{true, "cancelled"}, {false, "the server stopped sending: nothing arrived for 1 s"}};
    for (const auto &c : cases) {
        auto client = makeHttpClient(std::nullopt);
        ASSERT_TRUE(client);
        auto request = buildHttpRequest(std::move(*client), "GET", server.url("/stalls"), {});
        ASSERT_TRUE(request);
        std::stop_source stop;
        // Either a stop token that the thread below triggers after 300 ms, or a 1 s silence limit
        // with no stop at all.
        if (c.stop) request->stopWhen(stop.get_token());
        else request->failWhenSilentFor(1s);
        std::thread stopper([&] {
            std::this_thread::sleep_for(300ms);
            if (c.stop) stop.request_stop();
        });
        auto started = std::chrono::steady_clock::now();
        auto result = sendAndCollect(*request);
        stopper.join();
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error(), c.message);
        // Under 3 s shows the exchange ended well before the server's 5 s pause ran out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.message;
    }
}

} // namespace
} // namespace qmr
