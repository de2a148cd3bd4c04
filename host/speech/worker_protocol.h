// What the app and its engine worker say to each other: one JSON object a line, over the worker's
// standard input and output (a socket pair). The worker's standard error is its log.
//
// The app sends
//   {"type": "start", "job", "path", "model", "language", "task"}   transcribe the media file at `path`
//   {"type": "cancel", "job"}                                        end that job ("failed": "cancelled")
// and ends the worker by closing its side. The worker answers each job with, in order,
//   {"type": "progress", "job", "stage": "decoding" | "transcribing", "pct", "position"?, "duration"?}
//   {"type": "language", "job", "language"}
//   {"type": "segments", "job", "segments"}                          each new segment once, in order
// and last either {"type": "done", "job", "result"} or {"type": "failed", "job", "error"}. A segment is
// {start, end, text, words}, a word {start, end, text}; `result` is {segments, duration, language,
// stats}, the answer the page receives.
#pragma once

#include <string>
#include <vector>

#include "host/command_table.h"
#include "host/speech/speech_engine.h"

namespace qmr {

namespace worker_message {
inline constexpr const char *kStart = "start";
inline constexpr const char *kCancel = "cancel";
inline constexpr const char *kProgress = "progress";
inline constexpr const char *kLanguage = "language";
inline constexpr const char *kSegments = "segments";
inline constexpr const char *kDone = "done";
inline constexpr const char *kFailed = "failed";
} // namespace worker_message

Json segmentsJson(const std::vector<SpeechSegment> &segments);
Json resultJson(const SpeechResult &result);

} // namespace qmr
