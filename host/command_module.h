// Commands that live in a module loaded on their first call. The decoder (FFmpeg) and the HTTP
// client (libcurl) bring about a hundred shared libraries with them; linked into the executable they
// would all be loaded and relocated before the window could open. The host registers stand-ins under
// the modules' command names, and a module is opened only when one of its commands is called.
//
// Threads: stand-ins may be called from any thread; the first call loads the module, the others wait
// for it. A module is never unloaded.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/command_table.h"

namespace qmr {

// What the host knows of a module's command before the module is loaded.
struct CommandSpec {
    std::string name;
    RunMode mode;
};

// The function every command module exports (extern "C"): it adds the module's commands to the table.
inline constexpr const char *kModuleEntryName = "qmr_add_module_commands";
using ModuleEntry = void (*)(CommandTable &);

struct ModuleInfo {
    // The module's file name, looked for in each of `folders` in turn.
    std::string fileName;
    std::vector<std::filesystem::path> folders;
    // Exactly the commands the module adds; a module that adds others is refused when it loads.
    std::vector<CommandSpec> commands;
};

// Loads a module now, on the calling thread, if no call has loaded it yet.
using ModulePreload = std::function<void()>;

// Adds a stand-in for each of the module's commands. A call answers as the module's command would,
// or with an error that says why the module could not be loaded. The answer loads the module ahead
// of its first call.
ModulePreload addModuleCommands(CommandTable &table, ModuleInfo module);

// Where command modules are looked for: beside the executable (a build tree), then in the installed
// layout's library folder relative to it.
std::vector<std::filesystem::path> commandModuleFolders();

} // namespace qmr
