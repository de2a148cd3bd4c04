/*
 * Gets a command's byte argument, preferring a one-use upload token over Base64 text.
 */
#include "host/base/byte_arguments.h"

#include "host/base/base64.h"
#include "host/host_services.h"

namespace qmr {

std::expected<Bytes, std::string> bytesArgument(const CommandArgs &args, HostServices &host, ByteArgumentKeys keys) {
    // When both keys are present, the upload wins and the Base64 text is never read.
    if (args.has(keys.upload)) {
        std::string token = args.string(keys.upload);
        std::optional<Bytes> bytes = host.takeUpload(token);
        if (!bytes) return std::unexpected("no uploaded bytes under this token: each upload serves one command");
        return std::move(*bytes);
    }
    // Read in place: the text may be megabytes long.
    const Json &text = args.value(keys.base64);
    if (!text.is_string()) args.invalid(keys.base64, "a string");
    // Decoding failures come back as the decoder's own message.
    return decodeBase64(text.get_ref<const std::string &>());
}

} // namespace qmr
