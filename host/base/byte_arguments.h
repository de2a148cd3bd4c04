// The bytes a command writes or sends. The page hands them over either as Base64 text under the
// command's Base64 key, or, in the desktop app, as raw bytes sent ahead through the host's byte
// channel, named by the token that channel answered (under the matching upload key).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "host/command_table.h"

namespace qmr {

class HostServices;

struct ByteArgumentKeys {
    std::string_view base64;
    std::string_view upload;
};

inline constexpr ByteArgumentKeys kFileBytes{"base64", "upload"};
inline constexpr ByteArgumentKeys kBodyBytes{"bodyBase64", "bodyUpload"};

// The bytes of a call: the upload named under `keys.upload` when that key is present (taken, so
// that it serves this one call), else the Base64 text under `keys.base64`. A missing or mistyped
// argument throws the argument error; undecodable text or an unknown token is the error value.
std::expected<Bytes, std::string> bytesArgument(const CommandArgs &args, HostServices &host, ByteArgumentKeys keys);

} // namespace qmr
