#include "host/settings/settings_commands.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "host/base/app_paths.h"
#include "host/base/atomic_write.h"
#include "host/base/file_io.h"
#include "host/base/os_error.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

constexpr const char *kSettingsFile = "settings.json";

Reply fromWrite(const VoidResult &result) { return result ? Reply::null() : Reply::error(result.error()); }

bool hasMetadata(const fs::path &path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

Reply settingsRead(const CommandArgs &, HostServices &) {
    auto dir = appDataDir();
    if (!dir) return Reply::error(dir.error());
    fs::path file = *dir / kSettingsFile;
    if (!hasMetadata(file)) return Reply::null();
    auto text = readTextFile(file);
    return text ? Reply::json(std::move(*text)) : Reply::error(text.error());
}

Reply settingsWrite(const CommandArgs &args, HostServices &) {
    std::string contents = args.string("contents");
    auto dir = appDataDir();
    if (!dir) return Reply::error(dir.error());
    // The settings hold the user's API keys: readable by the user only.
    return fromWrite(writeAtomic(*dir / kSettingsFile, contents, 0600));
}

bool isXmlName(const std::string &name) {
    std::string ext = fileExtension(name);
    return ext.size() == 3 && std::equal(ext.begin(), ext.end(), "xml", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
           });
}

Reply userLocales(const CommandArgs &, HostServices &) {
    auto dir = localesFolder();
    if (!dir) return Reply::error(dir.error());
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) return Reply::error(osErrorText(ec));

    std::vector<std::pair<std::string, std::string>> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!isXmlName(name)) continue;
        auto text = readTextFile(it->path());
        if (!text) continue;
        entries.emplace_back(lossyUtf8(name), std::move(*text));
    }
    std::sort(entries.begin(), entries.end());
    Json listing = Json::array();
    for (auto &[name, text] : entries) listing.push_back(Json::array({std::move(name), std::move(text)}));
    return Reply::json(std::move(listing));
}

Reply localeInstall(const CommandArgs &args, HostServices &) {
    std::string code = args.string("code");
    std::string contents = args.string("contents");
    auto dir = localesFolder();
    if (!dir) return Reply::error(dir.error());
    return fromWrite(writeAtomic(*dir / localeFileName(code), contents));
}

Reply localeRemove(const CommandArgs &args, HostServices &) {
    std::string code = args.string("code");
    auto dir = localesFolder();
    if (!dir) return Reply::error(dir.error());
    fs::path file = *dir / localeFileName(code);
    if (!hasMetadata(file)) return Reply::null();
    if (::remove(file.c_str()) != 0) return Reply::error(lastOsErrorText());
    return Reply::null();
}

Reply localesDir(const CommandArgs &, HostServices &) {
    auto dir = localesFolder();
    return dir ? Reply::json(lossyUtf8(dir->string())) : Reply::error(dir.error());
}

} // namespace

std::string localeFileName(std::string_view code) {
    std::string name;
    for (std::size_t i = 0; i < code.size();) {
        unsigned char c = static_cast<unsigned char>(code[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        name += keep ? static_cast<char>(c) : '_';
        // One "_" per character: skip the continuation bytes of a multi-byte character.
        ++i;
        if (c >= 0xC0)
            while (i < code.size() && (static_cast<unsigned char>(code[i]) & 0xC0) == 0x80) ++i;
    }
    return name + ".xml";
}

void registerSettingsCommands(CommandTable &table) {
    table.add({"settings_read", RunMode::Inline, settingsRead});
    table.add({"settings_write", RunMode::Inline, settingsWrite});
}

void registerLocaleCommands(CommandTable &table) {
    table.add({"user_locales", RunMode::Inline, userLocales});
    table.add({"locale_install", RunMode::Inline, localeInstall});
    table.add({"locale_remove", RunMode::Inline, localeRemove});
    table.add({"locales_dir", RunMode::Inline, localesDir});
}

} // namespace qmr
