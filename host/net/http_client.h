// The host's HTTP client on libcurl: one new client per call, one request per client.
//
//   auto client = makeHttpClient(limit);           // User-Agent, redirects, optional total time limit
//   auto request = buildHttpRequest(std::move(*client), method, url, headers);
//   request->setBody(bytes);                        // or setFileBody, or nothing
//   auto result = sendAndCollect(*request);         // or sendStreaming with a sink
//
// Every failure is a text: "invalid URL" and "invalid HTTP method" from the checks made here,
// otherwise libcurl's own description. No text ever carries a header value, so keys and
// Authorization headers cannot leak through an error.
//
// Threads: everything here blocks the calling thread until the exchange ends; separate clients may
// be used on separate threads at the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/command_table.h"
#include "host/file_descriptor.h"
#include "host/net/curl_handles.h"

namespace qmr {

inline constexpr const char *kUserAgent = "Quillmere (desktop transcription app)";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The answer of the HTTP bridge commands: any final status counts as an answer.
struct HttpResult {
    std::uint16_t status = 0;
    std::string body; // valid UTF-8: invalid sequences of the response were replaced by U+FFFD

    // {"status": ..., "body": ...}, in that order.
    Json toJson() const;
};

class HttpClient {
public:
    explicit HttpClient(CurlEasy easy) : easy_(std::move(easy)) {}
    CurlEasy release() { return std::move(easy_); }

private:
    CurlEasy easy_;
};

// A client that sends the User-Agent above, follows redirects (http and https only) and gives up
// when the whole exchange takes longer than `timeLimit`; no limit when it is empty.
std::expected<HttpClient, std::string> makeHttpClient(std::optional<std::chrono::milliseconds> timeLimit);

// What a streaming download does with the response as it arrives. Each hook answers an empty
// text to go on, or a failure text that stops the transfer and becomes its result.
struct ResponseSink {
    // The final response's status and declared body length (empty when it declares none); called
    // once, before the first piece of the body, or after the exchange when the body is empty.
    std::function<std::string(std::uint16_t status, std::optional<std::uint64_t> length)> head;
    // One piece of the body, as the network delivered it.
    std::function<std::string(std::string_view piece)> data;
};

// One request, ready for a body. Not copyable; keep it in place while it is being sent.
class HttpRequest {
public:
    HttpRequest(CurlEasy easy, std::string method, CurlHeaderList headers);

    // A body held in memory (it may be empty, which still sends "Content-Length: 0").
    void setBody(std::string text);
    void setBody(Bytes bytes);
    // A body read from `file` in pieces while it is sent; the file is never held whole in memory.
    void setFileBody(FileDescriptor file, std::uint64_t size);

private:
    friend std::expected<std::uint16_t, std::string> sendStreaming(HttpRequest &, const ResponseSink &);
    enum class BodyKind { None, Memory, File };

    CurlEasy easy_;
    std::string method_;
    CurlHeaderList headers_;
    BodyKind bodyKind_ = BodyKind::None;
    std::variant<std::string, Bytes> body_;
    FileDescriptor file_;
    std::uint64_t fileSize_ = 0;
};

// Checks the URL's scheme ("http://" or "https://", byte for byte), the method (an HTTP token, case
// kept) and every header pair, then sets them on the client. Header pairs are sent in order, a
// name given twice as two lines.
std::expected<HttpRequest, std::string> buildHttpRequest(HttpClient client, std::string_view method,
                                                         const std::string &url, const HeaderList &headers);

// Sends the request and feeds the response to `sink`; answers the final status.
std::expected<std::uint16_t, std::string> sendStreaming(HttpRequest &request, const ResponseSink &sink);

// Sends the request and reads the whole response body, decoded as lossy UTF-8.
std::expected<HttpResult, std::string> sendAndCollect(HttpRequest &request);

} // namespace qmr
