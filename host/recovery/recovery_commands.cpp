#include "host/recovery/recovery_commands.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "host/base/app_paths.h"
#include "host/base/byte_arguments.h"
#include "host/base/file_io.h"
#include "host/base/os_error.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace fs = std::filesystem;

namespace {

constexpr const char *kRecoveryFolder = "recovery";
constexpr const char *kCopySuffix = ".qmr";

PathResult recoveryFolder() {
    auto base = appDataDir();
    if (!base) return base;
    fs::path dir = *base / kRecoveryFolder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(osErrorText(ec));
    return dir;
}

fs::path copyPath(const fs::path &dir, std::string_view id) { return dir / (std::string(id) + kCopySuffix); }

std::string checkedId(const CommandArgs &args) {
    std::string id = args.string("id");
    if (!isRecoveryId(id)) args.invalid("id", "a job id of letters, digits and dashes");
    return id;
}

// The copy's text: as a string under "contents", or as bytes (UTF-8) sent ahead, which spares the page
// escaping a long transcript into the call's JSON while the user types.
std::expected<std::string, std::string> copyContents(const CommandArgs &args, HostServices &host) {
    if (args.has("contents")) return args.string("contents");
    auto bytes = bytesArgument(args, host, kFileBytes);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(reinterpret_cast<const char *>(bytes->data()), bytes->size());
}

Reply recoveryWrite(const CommandArgs &args, HostServices &host) {
    std::string id = checkedId(args);
    auto contents = copyContents(args, host);
    if (!contents) return Reply::error(contents.error());
    auto dir = recoveryFolder();
    if (!dir) return Reply::error(dir.error());
    // Transcripts can be private: readable by the user only, like the settings.
    auto written = writeAtomic(copyPath(*dir, id), *contents, 0600);
    return written ? Reply::null() : Reply::error(written.error());
}

Reply recoveryRemove(const CommandArgs &args, HostServices &) {
    std::string id = checkedId(args);
    auto dir = recoveryFolder();
    if (!dir) return Reply::error(dir.error());
    std::error_code ec;
    fs::remove(copyPath(*dir, id), ec);
    return ec ? Reply::error(osErrorText(ec)) : Reply::null();
}

Reply recoveryList(const CommandArgs &, HostServices &) {
    auto dir = recoveryFolder();
    if (!dir) return Reply::error(dir.error());
    std::vector<std::pair<std::string, std::string>> copies;
    std::error_code ec;
    for (fs::directory_iterator it(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path &path = it->path();
        std::string id = path.stem().string();
        if (path.extension() != kCopySuffix || !isRecoveryId(id)) continue;
        // A copy that cannot be read is skipped; it stays on disk for the user to find.
        if (auto text = readTextFile(path)) copies.emplace_back(std::move(id), std::move(*text));
    }
    if (ec) return Reply::error(osErrorText(ec));
    std::sort(copies.begin(), copies.end());
    Json listing = Json::array();
    for (auto &[id, text] : copies) listing.push_back(Json::array({std::move(id), lossyUtf8(text)}));
    return Reply::json(std::move(listing));
}

} // namespace

bool isRecoveryId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

void removeRecoveryCopies(const std::vector<std::string> &ids) {
    fs::path dir = appDataPath() / kRecoveryFolder;
    std::error_code ec;
    for (const auto &id : ids)
        if (isRecoveryId(id)) fs::remove(copyPath(dir, id), ec);
}

void registerRecoveryCommands(CommandTable &table) {
    table.add({"recovery_write", RunMode::Inline, recoveryWrite});
    table.add({"recovery_remove", RunMode::Inline, recoveryRemove});
    table.add({"recovery_list", RunMode::Inline, recoveryList});
}

} // namespace qmr
