#include "host/commands.h"
#include "host/media/media_commands.h"
#include "host/net/net_commands.h"

namespace qmr {

CommandTable buildCommandTable(std::shared_ptr<LaunchInbox> inbox) {
    CommandTable table;
    registerHostCommands(table, std::move(inbox));
    registerMediaCommands(table);
    registerNetCommands(table);
    return table;
}

} // namespace qmr
