// The command table: every named command the page may call, how its arguments are read,
// and the one shape of its answer (a JSON value, raw bytes, or a CommandError message).
//
// Threads: the table is built once at start-up and read-only afterwards. Inline commands run on
// the window's thread; task commands run on a worker thread handed over by the caller of
// `dispatch`. Command bodies must therefore be thread-safe when they are registered as tasks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/base/raw_bytes.h"

namespace qmr {

using Json = nlohmann::ordered_json;

class HostServices;

// The single answer of a call.
class Reply {
public:
    enum class Kind { Json, Bytes, Error };

    static Reply json(Json value) { return Reply(Kind::Json, std::move(value), {}, {}); }
    static Reply null() { return json(nullptr); }
    static Reply bytes(RawBytes data) { return Reply(Kind::Bytes, {}, std::move(data), {}); }
    static Reply error(std::string message) { return Reply(Kind::Error, {}, {}, std::move(message)); }

    Kind kind() const { return kind_; }
    bool ok() const { return kind_ != Kind::Error; }
    const Json &value() const { return value_; }
    const RawBytes &data() const { return data_; }
    RawBytes takeData() { return std::move(data_); }
    const std::string &message() const { return message_; }

    // The answer as it travels to the page: compact JSON for values, a JSON string for errors.
    // Raw bytes are not encoded here; the bridge hands them over as a binary body.
    std::string encodedJson() const;

private:
    Reply(Kind kind, Json value, RawBytes data, std::string message)
        : kind_(kind), value_(std::move(value)), data_(std::move(data)), message_(std::move(message)) {}

    Kind kind_;
    Json value_;
    RawBytes data_;
    std::string message_;
};

// Thrown only inside the command layer, when an argument is missing or of the wrong JSON type.
// `dispatch` turns it into the CommandError that names the key and the command.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The argument object of one call. Arguments are read in the order the command needs them;
// the first bad one ends the call.
class CommandArgs {
public:
    CommandArgs(const Json &object, std::string_view command) : object_(object), command_(command) {}

    // The argument as a string; throws ArgumentError when it is missing or not a JSON string.
    std::string string(std::string_view key) const;
    // The argument as a file-system path: a string without NUL characters, at which the system
    // would silently cut it (and so reach another file). Throws ArgumentError otherwise.
    std::string path(std::string_view key) const;
    // The argument as it was sent; throws ArgumentError when it is missing. For arguments
    // of other types the command checks the shape itself and calls `invalid` on a mismatch.
    const Json &value(std::string_view key) const;
    // A JSON string, or null (a missing key counts as null).
    std::optional<std::string> optionalString(std::string_view key) const;
    // Whether the call has this key at all.
    bool has(std::string_view key) const;
    [[noreturn]] void invalid(std::string_view key, std::string_view expected) const;

    std::string_view command() const { return command_; }

private:
    const Json &object_;
    std::string command_;
};

enum class RunMode { Inline, Task };

using CommandBody = std::function<Reply(const CommandArgs &, HostServices &)>;

struct Command {
    std::string name;
    RunMode mode;
    CommandBody body;
};

// Hands a task command's work to a worker thread. The work answers by itself.
using TaskSpawner = std::function<void(std::function<void()>)>;
using ReplyHandler = std::function<void(Reply)>;
// Produces a call's argument object. Task commands produce it on their worker, so that a large
// argument (megabytes of Base64) is not parsed on the window's thread.
using ArgumentSource = std::function<Json()>;

class CommandTable {
public:
    // Adds a command. A name that is already present is a programming error found at start-up.
    void add(Command command);

    const Command *find(std::string_view name) const;
    std::vector<std::string> names() const;

    // Runs one call: inline commands answer before this returns; task commands are moved onto
    // `spawn` and answer from there. `answer` is called exactly once.
    void dispatch(std::string_view name, ArgumentSource args, HostServices &services, const TaskSpawner &spawn,
                  ReplyHandler answer) const;
    void dispatch(std::string_view name, Json args, HostServices &services, const TaskSpawner &spawn,
                  ReplyHandler answer) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

// Runs a command body, turning argument errors and stray exceptions into CommandErrors.
Reply runCommand(const Command &command, const Json &args, HostServices &services);

} // namespace qmr
