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
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/command_table.h"
#include "host/base/file_descriptor.h"
#include "host/net/curl_handles.h"

namespace qmr {

inline constexpr const char *kUserAgent = "Quillmere (desktop transcription app)";
// The most a response body gathered in memory may hold: a hostile or broken server must not be able
// to fill the machine's memory with one answer.
inline constexpr std::uint64_t kMostCollectedBytes = std::uint64_t(512) << 20;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The answer of the HTTP bridge commands: any final status counts as an answer.
struct HttpResult {
    std::uint16_t status = 0;
    std::string body; // valid UTF-8: invalid sequences of the response were replaced by U+FFFD
    // The response's Retry-After header, when it has one: how long a service asks to be left alone.
    std::optional<std::string> retryAfter;

    // {"status": ..., "body": ...}, in that order, then "retryAfter" when the response had one.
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

// The final response as far as it is known before its body: status, declared body length (empty
// when it declares none) and its header lines.
struct ResponseHead {
    std::uint16_t status = 0;
    std::optional<std::uint64_t> length;
    // The value of a header of the final response (the last line when it is repeated), or none.
    std::function<std::optional<std::string>(const char *name)> header;
};

// What a streaming download does with the response as it arrives. Each hook answers an empty
// text to go on, or a failure text that stops the transfer and becomes its result.
struct ResponseSink {
    // Called once, before the first piece of the body, or after the exchange when the body is empty.
    std::function<std::string(const ResponseHead &head)> head;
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
    // Ends the exchange with "cancelled" as soon as a stop is requested (the application closing).
    void stopWhen(std::stop_token stop) { stop_ = std::move(stop); }
    // Fails the exchange when no byte of the response arrives for `limit`: without a time limit, a
    // connection that stalls would otherwise hold the request for ever.
    void failWhenSilentFor(std::chrono::milliseconds limit) { silenceLimit_ = limit; }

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
    std::stop_token stop_;
    std::optional<std::chrono::milliseconds> silenceLimit_;
};

// Checks the URL's scheme ("http://" or "https://", byte for byte), the method (an HTTP token, case
// kept) and every header pair, then sets them on the client. Header pairs are sent in order, a
// name given twice as two lines.
std::expected<HttpRequest, std::string> buildHttpRequest(HttpClient client, std::string_view method,
                                                         const std::string &url, const HeaderList &headers);

// Sends the request and feeds the response to `sink`; answers the final status.
std::expected<std::uint16_t, std::string> sendStreaming(HttpRequest &request, const ResponseSink &sink);

// Sends the request and reads the whole response body, decoded as lossy UTF-8. A body of more than
// `limit` bytes fails with "response body larger than " and the limit, as soon as that is known.
std::expected<HttpResult, std::string> sendAndCollect(HttpRequest &request, std::uint64_t limit = kMostCollectedBytes);

} // namespace qmr
