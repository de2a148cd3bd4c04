// The commands of the decoding subsystem: `decode_audio` (a task: it runs on a worker thread and
// sends "qmr://decode-progress" events), `ffmpeg_path` (inline) and the waveform's `audio_peaks`
// (peak_commands.h).
//
// `decode_audio` answers the samples as raw bytes, or, given `stream` (the token of a byte stream
// the page opened), writes them into that stream while it decodes (see sample_stream_writer.h)
// and answers their number.
#pragma once

#include <string>

#include "host/command_table.h"
#include "host/media/decode_result.h"

namespace qmr {

class HostServices;

void registerMediaCommands(CommandTable &table);

// Sends "qmr://decode-progress" {path, pct}; a failure to send is ignored.
void emitDecodeProgress(HostServices &host, const std::string &path, double percent);

} // namespace qmr
