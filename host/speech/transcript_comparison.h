// Transcripts the engine wrote before it moved into its worker process and took its sound as a
// stream (testdata/recorded_transcripts.json), and the comparison of a new run with them: the same
// text and words, times within a hundredth of a second (whisper.cpp's tick).
#pragma once

#include <string>

#include "host/command_table.h"

namespace qmr::testing {

Json recordedTranscript(const std::string &name);
void expectSameTranscript(const Json &recordedSegments, const Json &segments);

} // namespace qmr::testing
