#include "cloud_commands.h"

namespace qmr {

void registerCloudCommands(CommandTable &table) {
    table.add(notAvailableYet("cloud_folders", RunMode::Inline));
    table.add(notAvailableYet("save_to_folder", RunMode::Inline));
}

} // namespace qmr
