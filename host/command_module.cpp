#include "host/command_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace qmr {

namespace {

// One module: loaded once, on the first call of any of its commands.
class LoadedModule {
public:
    explicit LoadedModule(ModuleInfo info) : info_(std::move(info)) {}

    // The module's command of this name, or nullptr with `failure()` saying why.
    const Command *command(std::string_view name) {
        std::call_once(loaded_, [this] { load(); });
        return failure_.empty() ? table_.find(name) : nullptr;
    }

    const std::string &failure() const { return failure_; }

private:
    void load() {
        std::string tried;
        for (const auto &folder : info_.folders) {
            const std::filesystem::path file = folder / info_.fileName;
            std::error_code error;
            if (!std::filesystem::is_regular_file(file, error)) continue;
            // RTLD_LOCAL: the module's own copies of shared host code stay its own.
            void *handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                failure_ = fmt::format("the module {} could not be loaded: {}", info_.fileName, ::dlerror());
                return;
            }
            auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntryName));
            if (!entry) {
                failure_ = fmt::format("the module {} has no commands", info_.fileName);
                return;
            }
            fill(entry);
            return;
        }
        failure_ = fmt::format("the module {} was not found", info_.fileName);
    }

    void fill(ModuleEntry entry) {
        try {
            entry(table_);
        } catch (const std::exception &e) {
            failure_ = fmt::format("the module {} could not add its commands: {}", info_.fileName, e.what());
            return;
        }
        // The stand-ins were registered with these names and modes; a module of another build must not
        // slip a task onto the window's thread or leave a name unanswered.
        std::vector<std::string> expected;
        for (const auto &spec : info_.commands) {
            const Command *command = table_.find(spec.name);
            if (!command || command->mode != spec.mode) {
                failure_ = fmt::format("the module {} does not match this program", info_.fileName);
                return;
            }
            expected.push_back(spec.name);
        }
        std::ranges::sort(expected);
        if (table_.names() != expected) failure_ = fmt::format("the module {} does not match this program", info_.fileName);
    }

    ModuleInfo info_;
    std::once_flag loaded_;
    std::string failure_;
    CommandTable table_;
};

} // namespace

ModulePreload addModuleCommands(CommandTable &table, ModuleInfo info) {
    const std::vector<CommandSpec> specs = info.commands;
    auto module = std::make_shared<LoadedModule>(std::move(info));
    for (const auto &spec : specs) {
        table.add({spec.name, spec.mode, [module, name = spec.name](const CommandArgs &args, HostServices &host) {
                       const Command *command = module->command(name);
                       if (!command) return Reply::error(module->failure());
                       return command->body(args, host);
                   }});
    }
    return [module] { module->command({}); };
}

std::vector<std::filesystem::path> commandModuleFolders() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = executable.parent_path();
    return {folder, (folder / QMR_MODULES_FROM_BINDIR).lexically_normal()};
}

} // namespace qmr
