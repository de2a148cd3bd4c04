// The commands `registerMediaCommands` adds, as the app announces them before their module loads.
#pragma once

#include <vector>

#include "host/command_module.h"

namespace qmr {

inline const std::vector<CommandSpec> kMediaCommandSpecs = {
    {"decode_audio", RunMode::Task},
    {"ffmpeg_path", RunMode::Inline},
    {"audio_peaks", RunMode::Task},
};

} // namespace qmr
