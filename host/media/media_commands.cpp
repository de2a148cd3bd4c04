#include "media_commands.h"

namespace qmr {

void registerMediaCommands(CommandTable &table) {
    table.add(notAvailableYet("decode_audio", RunMode::Task));
    table.add(notAvailableYet("ffmpeg_path", RunMode::Inline));
}

} // namespace qmr
