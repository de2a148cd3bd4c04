// What a command may ask of the running application. The shell implements it; tests use a
// recording double. Every method may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "host/base/byte_stream.h"
#include "host/command_table.h"

namespace qmr {

class HostServices {
public:
    virtual ~HostServices() = default;

    // Sends an event to every listener of the page. Fire and forget.
    virtual void emitEvent(std::string_view name, const Json &payload) = 0;
    // Lets the asset protocol serve this one file from now on.
    virtual void allowAsset(const std::filesystem::path &file) = 0;
    // Ends the application through its normal exit path with this code.
    virtual void exitApp(int code) = 0;
    // Requested once the application is closing: long work stops at its next check and fails with
    // "cancelled". Never requested unless the implementation says so.
    virtual std::stop_token stopToken() const { return {}; }
    // The bytes the page sent ahead under this token, handed over once; nothing when the token is
    // unknown, already used or expired.
    virtual std::optional<Bytes> takeUpload(std::string_view token) = 0;
    // The stream the page opened to read an answer while it is produced, handed over once; nothing
    // when the token is unknown or already taken, or when the host offers no streams.
    virtual std::shared_ptr<ByteStream> takeStream(std::string_view) { return nullptr; }
};

} // namespace qmr
