// The waveform's command, `audio_peaks` (a task): the peaks of a range of a media file at the
// resolution the page draws it. The page never receives the samples, only one min/max pair per
// column it asks for.
//
// Arguments: `path`; `start` and `end` in seconds (end after start; the range may reach outside
// the audio); `columns`, a whole number from 1 to 65536. Answer: raw bytes, per column its min
// then its max, each a signed 16-bit little-endian sample value; columns outside the audio hold 0.
//
// The file's peaks come from the cache (peak_cache.h), or from decoding it once, which stores them.
// `decode_audio` stores them too, so a transcribed file's waveform is ready when its editor opens.
#pragma once

#include <string>

#include "host/command_table.h"
#include "host/media/peak_cache.h"

namespace qmr {

void registerPeakCommands(CommandTable &table);

// Keeps the peaks of a file decoded for another purpose; a failure to store is not the caller's
// concern (the waveform is computed again when asked for).
void rememberPeaks(const std::string &path, const std::expected<FileStamp, std::string> &stamp, const Peaks &peaks);

} // namespace qmr
