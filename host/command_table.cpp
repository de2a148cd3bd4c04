#include "host/command_table.h"

#include <exception>
#include <fmt/format.h>

namespace qmr {

std::string Reply::encodedJson() const {
    constexpr auto replace = Json::error_handler_t::replace;
    if (kind_ == Kind::Error) return Json(message_).dump(-1, ' ', false, replace);
    return value_.dump(-1, ' ', false, replace);
}

namespace {

std::string describe(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return fmt::format("number `{}`", value.dump());
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unsupported value";
    }
}

} // namespace

const Json &CommandArgs::value(std::string_view key) const {
    if (object_.is_object()) {
        auto it = object_.find(key);
        if (it != object_.end()) return *it;
    }
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                                    command_, command_, key));
}

bool CommandArgs::has(std::string_view key) const { return object_.is_object() && object_.contains(key); }

std::string CommandArgs::string(std::string_view key) const {
    const Json &v = value(key);
    if (!v.is_string()) invalid(key, "a string");
    return v.get<std::string>();
}

std::string CommandArgs::path(std::string_view key) const {
    std::string text = string(key);
    if (text.find('\0') != std::string::npos)
        throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: a path may not hold a NUL character", key,
                                        command_));
    return text;
}

std::optional<std::string> CommandArgs::optionalString(std::string_view key) const {
    if (object_.is_object()) {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
    }
    invalid(key, "a string or null");
}

void CommandArgs::invalid(std::string_view key, std::string_view expected) const {
    const Json *sent = nullptr;
    if (object_.is_object()) {
        auto it = object_.find(key);
        if (it != object_.end()) sent = &*it;
    }
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}", key, command_,
                                    sent ? describe(*sent) : "nothing", expected));
}

void CommandTable::add(Command command) {
    std::string name = command.name;
    if (!commands_.emplace(name, std::move(command)).second)
        throw std::logic_error("command registered twice: " + name);
}

const Command *CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto &[name, _] : commands_) out.push_back(name);
    return out;
}

Reply runCommand(const Command &command, const Json &args, HostServices &services) {
    try {
        return command.body(CommandArgs(args, command.name), services);
    } catch (const ArgumentError &e) {
        return Reply::error(e.what());
    } catch (const std::bad_alloc &) {
        return Reply::error("memory allocation failed");
    } catch (const std::exception &e) {
        return Reply::error(e.what());
    }
}

void CommandTable::dispatch(std::string_view name, ArgumentSource args, HostServices &services,
                            const TaskSpawner &spawn, ReplyHandler answer) const {
    const Command *command = find(name);
    if (!command) {
        answer(Reply::error(fmt::format("command {} not found", name)));
        return;
    }
    if (command->mode == RunMode::Inline) {
        answer(runCommand(*command, args(), services));
        return;
    }
    spawn([command, args = std::move(args), &services, answer = std::move(answer)] {
        answer(runCommand(*command, args(), services));
    });
}

void CommandTable::dispatch(std::string_view name, Json args, HostServices &services, const TaskSpawner &spawn,
                            ReplyHandler answer) const {
    auto shared = std::make_shared<const Json>(std::move(args));
    dispatch(name, ArgumentSource([shared] { return *shared; }), services, spawn, std::move(answer));
}

} // namespace qmr
