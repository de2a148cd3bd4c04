/*
 * Registers two inline commands. One lists the detected cloud sync folders as provider, label and
 * path objects. The other passes argument bytes to saveToFolder and answers the written path.
 */
#include "host/cloud/cloud_commands.h"

#include "host/base/byte_arguments.h"
#include "host/cloud/cloud_folders.h"
#include "host/cloud/save_to_folder.h"
#include "host/base/text_utils.h"

namespace qmr {

namespace {

Reply cloudFoldersCommand(const CommandArgs &, HostServices &) {
    Json list = Json::array();
    for (const CloudFolder &folder : findCloudFolders())
        list.push_back({{"provider", folder.provider}, {"label", folder.label}, {"path", folder.path}});
    return Reply::json(std::move(list));
}

Reply saveToFolderCommand(const CommandArgs &args, HostServices &host) {
    std::string dir = args.path("dir");
    std::string fileName = args.path("fileName");
    auto bytes = bytesArgument(args, host, kFileBytes);
    // Failing to get the bytes ends the command before any file work, with that failure's text.
    if (!bytes) return Reply::error(bytes.error());
    auto written = saveToFolder(dir, fileName, *bytes);
    // The written path is answered as lossy UTF-8, so a name that is not valid UTF-8 still gives a
    // string.
    return written ? Reply::json(lossyUtf8(written->string())) : Reply::error(written.error());
}

} // namespace

void registerCloudCommands(CommandTable &table) {
    table.add({"cloud_folders", RunMode::Inline, cloudFoldersCommand});
    table.add({"save_to_folder", RunMode::Inline, saveToFolderCommand});
}

} // namespace qmr
