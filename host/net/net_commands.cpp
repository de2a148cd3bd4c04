#include "net_commands.h"

namespace qmr {

void registerNetCommands(CommandTable &table) {
    table.add(notAvailableYet("http_request", RunMode::Task));
    table.add(notAvailableYet("http_binary", RunMode::Task));
    table.add(notAvailableYet("http_upload_file", RunMode::Task));
    table.add(notAvailableYet("model_fetch", RunMode::Task));
    table.add(notAvailableYet("models_size", RunMode::Inline));
    table.add(notAvailableYet("models_clear", RunMode::Inline));
}

} // namespace qmr
