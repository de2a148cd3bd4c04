/*
 * Decides, from a request head alone, whether the byte channel serves it. parseRequestHead turns
 * the raw head text into a method, a target and header pairs with lower-cased names and trimmed
 * values, or gives nothing on any malformed line. judgeRequest then checks repeated headers, Host,
 * Origin, preflight, the bearer secret, the path, the method and the upload length, in that order,
 * and returns the first refusal or the route. The helpers keep no state, so each result depends
 * only on the arguments.
 */
#include "byte_channel_rules.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace qmr {

namespace {

constexpr std::string_view kUploadPath = "/upload";
constexpr std::string_view kAnswerPrefix = "/bytes/";
constexpr std::string_view kStreamPath = "/stream";

// The characters the HTTP grammar allows in a token; used for both method names and header names.
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

ChannelVerdict refuse(int status, std::string reason, bool corsAllowed = false) {
    ChannelVerdict verdict;
    verdict.status = status;
    verdict.reason = std::move(reason);
    verdict.corsAllowed = corsAllowed;
    return verdict;
}

// The one value of a header that may be sent once; nothing when absent, and `twice` when repeated.
std::optional<std::string_view> single(const RequestHead &head, std::string_view name, bool &twice) {
    auto values = head.values(name);
    if (values.size() > 1) twice = true;
    if (values.empty()) return std::nullopt;
    return values.front();
}

// One to 64 hex digits only, so a target like "/bytes/../../x" matches no path and gets 404.
bool isAnswerToken(std::string_view token) {
    return !token.empty() && token.size() <= 64 &&
           std::ranges::all_of(token, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The method a path is served with; nothing for a path the channel does not know.
std::optional<std::string_view> methodFor(std::string_view path) {
    if (path == kUploadPath) return "POST";
    if (path == kStreamPath) return "GET";
    if (path.starts_with(kAnswerPrefix) && isAnswerToken(path.substr(kAnswerPrefix.size()))) return "GET";
    return std::nullopt;
}

ChannelVerdict preflight(const RequestHead &head, std::optional<std::string_view> method) {
    auto asked = head.values("access-control-request-method");
    // The preflight must ask for exactly one method, and it must be the one its path is served
    // with. An unknown path has no method and is refused here with 403, not 404.
    if (!method || asked.size() != 1 || asked.front() != *method) return refuse(403, "preflight refused", true);
    // Each header value may hold a comma list. For "authorization, x-other" the first name passes
    // and "x-other" refuses the preflight. Empty entries, as in "a,,b", are skipped.
    for (std::string_view list : head.values("access-control-request-headers")) {
        while (!list.empty()) {
            std::size_t comma = list.find(',');
            std::string name = lower(trim(list.substr(0, comma)));
            if (!name.empty() && name != "authorization") return refuse(403, "preflight refused", true);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }
    ChannelVerdict verdict;
    verdict.route = ChannelRoute::Preflight;
    verdict.status = 204;
    verdict.corsAllowed = true;
    return verdict;
}

} // namespace

std::vector<std::string_view> RequestHead::values(std::string_view lowerName) const {
    std::vector<std::string_view> out;
    for (const auto &[name, value] : headers)
        if (name == lowerName) out.push_back(value);
    return out;
}

std::optional<RequestHead> parseRequestHead(std::string_view text) {
    if (!text.ends_with("\r\n\r\n")) return std::nullopt;
    // Only the second CR LF of the end is dropped, so every line that is left, including the last,
    // still ends in CR LF. This is why find below always succeeds.
    text.remove_suffix(2);
    RequestHead head;
    bool first = true;
    while (!text.empty()) {
        std::size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        if (first) {
            first = false;
            std::size_t a = line.find(' ');
            // The request line needs two spaces, and everything after the second must be exactly
            // "HTTP/1.1". "GET /a b HTTP/1.1" leaves "b HTTP/1.1" there and is rejected.
            std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
            if (b == std::string_view::npos || line.substr(b + 1) != "HTTP/1.1") return std::nullopt;
            head.method = std::string(line.substr(0, a));
            head.target = std::string(line.substr(a + 1, b - a - 1));
            if (head.method.empty() || !std::ranges::all_of(head.method, isTokenChar)) return std::nullopt;
            if (!head.target.starts_with('/') || head.target.find_first_of(" \t") != std::string::npos) return std::nullopt;
            continue;
        }
        std::size_t colon = line.find(':');
        // A colon in the first place would give an empty header name.
        if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
        std::string_view name = line.substr(0, colon);
        if (!std::ranges::all_of(name, isTokenChar)) return std::nullopt;
        std::string_view value = trim(line.substr(colon + 1));
        // Control bytes other than tab, and DEL, are rejected in values.
        if (std::ranges::any_of(value, [](unsigned char c) { return (c < 32 && c != '\t') || c == 127; })) return std::nullopt;
        head.headers.emplace_back(lower(name), std::string(value));
    }
    if (first) return std::nullopt;
    return head;
}

bool sameSecret(std::string_view given, std::string_view expected) {
    // The secret's length is no secret: every launch makes one of the same length.
    if (expected.empty() || given.size() != expected.size()) return false;
    unsigned difference = 0;
    // Every byte pair is XORed and ORed into one value, so the loop runs the full length whatever
    // the first difference.
    for (std::size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

ChannelVerdict judgeRequest(const RequestHead &head, const ChannelIdentity &identity) {
    // All four headers are read before `twice` is tested, so a repeat of any of them gives 400
    // ahead of the other checks. Refusals up to the Origin check carry no CORS permission.
    bool twice = false;
    auto host = single(head, "host", twice);
    auto origin = single(head, "origin", twice);
    auto authorization = single(head, "authorization", twice);
    auto length = single(head, "content-length", twice);
    if (twice) return refuse(400, "a header sent twice");
    // An absent header is an empty optional, which never equals the expected string, so a missing
    // Host or Origin is refused like a wrong one.
    if (host != identity.host) return refuse(403, "wrong host");
    if (origin != identity.origin) return refuse(403, "wrong origin");

    const std::string_view path = head.target;
    const auto method = methodFor(path);
    // A CORS preflight carries no Authorization header, so it is judged before the secret is
    // checked.
    if (head.method == "OPTIONS") return preflight(head, method);

    constexpr std::string_view bearer = "Bearer ";
    // The "Bearer " prefix is matched case for case, and only the rest is compared with the
    // secret.
    if (!authorization || !authorization->starts_with(bearer) ||
        !sameSecret(authorization->substr(bearer.size()), identity.secret))
        return refuse(401, "not authorised", true);
    // The path is checked before the method, so an unknown path gets 404 even under a wrong
    // method.
    if (!method) return refuse(404, "not found", true);
    if (head.method != *method) return refuse(405, "method not allowed", true);

    ChannelVerdict verdict;
    verdict.corsAllowed = true;
    verdict.status = 200;
    if (path == kStreamPath) {
        verdict.route = ChannelRoute::Stream;
        return verdict;
    }
    // Past the stream path, the only known GET path is /bytes/<token>, so the token is the rest of
    // the path.
    if (*method == "GET") {
        verdict.route = ChannelRoute::Answer;
        verdict.token = std::string(path.substr(kAnswerPrefix.size()));
        return verdict;
    }
    // Any Transfer-Encoding is refused, even alongside a Content-Length, so the body's end is
    // always given by the length.
    if (!head.values("transfer-encoding").empty()) return refuse(411, "a length is required", true);
    std::uint64_t size = 0;
    // from_chars must consume the whole value. "12x" stops at the x, and "-1" or "+1" parse
    // nothing into the unsigned size, so each of these gets 411.
    if (!length || length->empty() ||
        std::from_chars(length->data(), length->data() + length->size(), size).ptr != length->data() + length->size())
        return refuse(411, "a length is required", true);
    // A length equal to the limit is accepted; only one above it is refused.
    if (size > identity.maxUpload) return refuse(413, "too large", true);
    verdict.route = ChannelRoute::Upload;
    verdict.length = size;
    return verdict;
}

} // namespace qmr
