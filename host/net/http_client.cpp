#include "http_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include <unistd.h>

#include "host/base/os_error.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

std::string curlText(CURLcode code) { return curl_easy_strerror(code); }

// RFC 9110 token characters: what a method or a header name may be made of.
bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::ranges::all_of(text, isTokenChar); }

// A header value may hold anything but control characters (horizontal tab excepted): a CR or LF
// would let a value start a header line, or a request, of its own.
bool isHeaderValue(std::string_view value) {
    return std::ranges::none_of(value, [](unsigned char c) { return (c < 32 && c != '\t') || c == 127; });
}

bool namesEqual(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

std::string trimmed(const char *text) {
    std::string out(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// State shared with libcurl's callbacks during one exchange.
struct Exchange {
    CURL *easy;
    const ResponseSink &sink;
    int uploadFd = -1;
    bool headDelivered = false;
    std::string failure; // our own reason for stopping, which wins over libcurl's text
    std::stop_token stop;
    std::optional<std::chrono::milliseconds> silenceLimit;
    curl_off_t received = 0;
    std::chrono::steady_clock::time_point lastArrival = std::chrono::steady_clock::now();

    std::uint16_t status() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<std::uint16_t>(code);
    }

    std::optional<std::string> header(const char *name) const {
        curl_header *found = nullptr;
        // -1: the last request of the exchange, the one whose response is being delivered.
        if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || !found) return std::nullopt;
        std::size_t count = found->amount;
        if (count > 1 && curl_easy_header(easy, name, count - 1, CURLH_HEADER, -1, &found) != CURLHE_OK) return std::nullopt;
        return std::string(found->value);
    }

    std::string deliverHead() {
        headDelivered = true;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        ResponseHead head{.status = status(), .length = std::nullopt,
                          .header = [this](const char *name) { return header(name); }};
        if (length >= 0) head.length = static_cast<std::uint64_t>(length);
        return sink.head ? sink.head(head) : std::string();
    }
};

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *context) {
    auto &exchange = *static_cast<Exchange *>(context);
    const std::size_t length = size * count;
    if (length == 0) return 0;
    if (!exchange.headDelivered) exchange.failure = exchange.deliverHead();
    if (exchange.failure.empty() && exchange.sink.data) exchange.failure = exchange.sink.data({data, length});
    return exchange.failure.empty() ? length : CURL_WRITEFUNC_ERROR;
}

std::size_t onUploadRead(char *buffer, std::size_t size, std::size_t count, void *context) {
    auto &exchange = *static_cast<Exchange *>(context);
    for (;;) {
        ssize_t n = ::read(exchange.uploadFd, buffer, size * count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        exchange.failure = lastOsErrorText();
        return CURL_READFUNC_ABORT;
    }
}

// Called by libcurl many times a second while data flows and about once a second while none does.
int onTransferInfo(void *context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto &exchange = *static_cast<Exchange *>(context);
    if (exchange.stop.stop_requested()) {
        exchange.failure = "cancelled";
        return 1;
    }
    if (!exchange.silenceLimit) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (received != exchange.received) {
        exchange.received = received;
        exchange.lastArrival = now;
    } else if (now - exchange.lastArrival >= *exchange.silenceLimit) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*exchange.silenceLimit).count();
        exchange.failure = fmt::format("the server stopped sending: nothing arrived for {} s", seconds);
        return 1;
    }
    return 0;
}

// Lets libcurl send the file again from the start when a redirect asks for the body once more.
int onUploadSeek(void *context, curl_off_t offset, int origin) {
    auto &exchange = *static_cast<Exchange *>(context);
    return ::lseek(exchange.uploadFd, offset, origin) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
}

} // namespace

Json HttpResult::toJson() const {
    Json json{{"status", status}, {"body", body}};
    if (retryAfter) json["retryAfter"] = *retryAfter;
    return json;
}

CurlEasy newCurlEasy() {
    static std::once_flag initialised;
    static CURLcode initResult = CURLE_OK;
    std::call_once(initialised, [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initResult != CURLE_OK) return nullptr;
    return CurlEasy(curl_easy_init());
}

std::expected<HttpClient, std::string> makeHttpClient(std::optional<std::chrono::milliseconds> timeLimit) {
    CurlEasy easy = newCurlEasy();
    if (!easy) return std::unexpected(curlText(CURLE_FAILED_INIT));
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), option, value);
    };
    set(CURLOPT_USERAGENT, kUserAgent);
    // Worker threads must not receive libcurl's alarm signals.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    // The callers only speak HTTP: a redirect must not lead libcurl into any other protocol.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl's 16 KiB default receive buffer costs twice the processor time on large downloads.
    set(CURLOPT_BUFFERSIZE, 256L * 1024);
    if (timeLimit) set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit->count()));
    if (rc != CURLE_OK) return std::unexpected(curlText(rc));
    return HttpClient(std::move(easy));
}

HttpRequest::HttpRequest(CurlEasy easy, std::string method, CurlHeaderList headers)
    : easy_(std::move(easy)), method_(std::move(method)), headers_(std::move(headers)) {}

void HttpRequest::setBody(std::string text) {
    bodyKind_ = BodyKind::Memory;
    body_ = std::move(text);
}

void HttpRequest::setBody(Bytes bytes) {
    bodyKind_ = BodyKind::Memory;
    body_ = std::move(bytes);
}

void HttpRequest::setFileBody(FileDescriptor file, std::uint64_t size) {
    bodyKind_ = BodyKind::File;
    file_ = std::move(file);
    fileSize_ = size;
}

std::expected<HttpRequest, std::string> buildHttpRequest(HttpClient client, std::string_view method,
                                                         const std::string &url, const HeaderList &headers) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return std::unexpected("invalid URL");
    if (!isToken(method)) return std::unexpected("invalid HTTP method");
    // libcurl reads the URL up to its first NUL: the rest must not silently disappear.
    if (url.find('\0') != std::string::npos) return std::unexpected(curlText(CURLE_URL_MALFORMAT));

    CurlHeaderList list;
    bool hasContentType = false, hasExpect = false;
    for (const auto &[name, value] : headers) {
        if (!isToken(name)) return std::unexpected("invalid HTTP header name");
        if (!isHeaderValue(value)) return std::unexpected("invalid HTTP header value");
        // "Name:" would tell libcurl to drop a header; "Name;" is its spelling of an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (!list.append(line.c_str())) return std::unexpected(curlText(CURLE_OUT_OF_MEMORY));
        hasContentType = hasContentType || namesEqual(name, "Content-Type");
        hasExpect = hasExpect || namesEqual(name, "Expect");
    }
    // libcurl would add a form Content-Type to bodies and "Expect: 100-continue" to large uploads;
    // the page sends exactly the headers it means, so both stay off unless it names them itself.
    if (!hasContentType && !list.append("Content-Type:")) return std::unexpected(curlText(CURLE_OUT_OF_MEMORY));
    if (!hasExpect && !list.append("Expect:")) return std::unexpected(curlText(CURLE_OUT_OF_MEMORY));

    CurlEasy easy = client.release();
    CURLcode rc = curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
    if (rc != CURLE_OK) return std::unexpected(curlText(rc));
    return HttpRequest(std::move(easy), std::string(method), std::move(list));
}

std::expected<std::uint16_t, std::string> sendStreaming(HttpRequest &request, const ResponseSink &sink) {
    CURL *easy = request.easy_.get();
    Exchange exchange{easy, sink};
    exchange.stop = request.stop_;
    exchange.silenceLimit = request.silenceLimit_;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    const char *method = request.method_.c_str();

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, errorText.data());
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, &exchange);
    if (exchange.stop.stop_possible() || exchange.silenceLimit) {
        set(CURLOPT_XFERINFOFUNCTION, onTransferInfo);
        set(CURLOPT_XFERINFODATA, &exchange);
        set(CURLOPT_NOPROGRESS, 0L);
    }
    // libcurl's own request kinds (GET, HEAD, POST, PUT upload) keep its redirect rules for each;
    // any other method keeps the body handling and only changes the word on the request line.
    switch (request.bodyKind_) {
    case HttpRequest::BodyKind::None:
        if (request.method_ == "GET") set(CURLOPT_HTTPGET, 1L);
        else if (request.method_ == "HEAD") set(CURLOPT_NOBODY, 1L);
        else set(CURLOPT_CUSTOMREQUEST, method);
        break;
    case HttpRequest::BodyKind::Memory: {
        auto [data, size] = std::visit(
            [](const auto &body) { return std::pair(static_cast<const void *>(body.data()), body.size()); },
            request.body_);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        set(CURLOPT_POSTFIELDS, data);
        if (request.method_ != "POST") set(CURLOPT_CUSTOMREQUEST, method);
        break;
    }
    case HttpRequest::BodyKind::File:
        exchange.uploadFd = request.file_.get();
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.fileSize_));
        set(CURLOPT_READFUNCTION, onUploadRead);
        set(CURLOPT_READDATA, &exchange);
        set(CURLOPT_SEEKFUNCTION, onUploadSeek);
        set(CURLOPT_SEEKDATA, &exchange);
        if (request.method_ != "PUT") set(CURLOPT_CUSTOMREQUEST, method);
        break;
    }
    if (rc == CURLE_OK) rc = curl_easy_perform(easy);
    // The error buffer lives in this frame; the handle must not write to it once we return.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

    if (!exchange.failure.empty()) return std::unexpected(exchange.failure);
    if (rc != CURLE_OK) return std::unexpected(errorText[0] ? trimmed(errorText.data()) : curlText(rc));
    if (!exchange.headDelivered) {
        if (std::string failure = exchange.deliverHead(); !failure.empty()) return std::unexpected(failure);
    }
    return exchange.status();
}

std::expected<HttpResult, std::string> sendAndCollect(HttpRequest &request, std::uint64_t limit) {
    constexpr std::uint64_t kMostReservedUpFront = 64u << 20;
    const std::string tooLarge = limit % (1u << 20) == 0
                                     ? fmt::format("response body larger than {} MiB", limit >> 20)
                                     : fmt::format("response body larger than {} bytes", limit);
    std::string raw;
    std::optional<std::string> retryAfter;
    ResponseSink sink{
        .head = [&](const ResponseHead &head) {
            if (head.header) retryAfter = head.header("Retry-After");
            if (head.length && *head.length > limit) return tooLarge;
            if (head.length) raw.reserve(static_cast<std::size_t>(std::min(*head.length, kMostReservedUpFront)));
            return std::string();
        },
        .data = [&](std::string_view piece) {
            if (piece.size() > limit - raw.size()) return tooLarge;
            raw.append(piece);
            return std::string();
        },
    };
    auto status = sendStreaming(request, sink);
    if (!status) return std::unexpected(status.error());
    return HttpResult{*status, lossyUtf8(raw), std::move(retryAfter)};
}

} // namespace qmr
