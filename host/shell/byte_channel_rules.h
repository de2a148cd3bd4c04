// What the byte channel answers to one request, decided from its head alone: the channel serves the
// app's own page and nothing else. Pure functions, so that every refusal can be tested directly.
//
// A request is served only when all of these hold, checked in this order:
//   - it is well-formed HTTP/1.1 with each of Host, Origin, Authorization and Content-Length at most once;
//   - Host names this endpoint exactly ("127.0.0.1:<port>"), so a name that merely resolves to the
//     loopback address (DNS rebinding) is refused;
//   - Origin is the app's own ("app://localhost"), so other pages in any browser are refused;
//   - a preflight asks for the method of its path and at most the Authorization header;
//   - otherwise Authorization is "Bearer " and the secret made at this launch;
//   - the path and method are known: POST /upload with a Content-Length within the limit and no
//     transfer coding, GET /bytes/<token>, or GET /stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qmr {

struct RequestHead {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case, values trimmed

    // Every value sent under `lowerName`, in order.
    std::vector<std::string_view> values(std::string_view lowerName) const;
};

// Parses a request head: the request line and the header lines, each ended by CR LF, then an empty
// line. Nothing when it is not a well-formed HTTP/1.1 head.
std::optional<RequestHead> parseRequestHead(std::string_view text);

struct ChannelIdentity {
    std::string host;   // "127.0.0.1:<port>"
    std::string origin; // the app's origin
    std::string secret;
    std::uint64_t maxUpload = 0;
};

enum class ChannelRoute { Refused, Preflight, Upload, Answer, Stream };

struct ChannelVerdict {
    ChannelRoute route = ChannelRoute::Refused;
    int status = 400;    // for a refusal
    std::string reason;  // for a refusal: a short text for the response body
    std::string token;   // Answer: the token of the answer asked for
    std::uint64_t length = 0; // Upload: the body's length
    bool corsAllowed = false; // the response may name the app's origin as allowed
};

ChannelVerdict judgeRequest(const RequestHead &head, const ChannelIdentity &identity);

// Compares without stopping at the first difference, so that timing tells nothing about the secret.
bool sameSecret(std::string_view given, std::string_view expected);

} // namespace qmr
