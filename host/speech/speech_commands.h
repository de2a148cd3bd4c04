// The commands of the offline speech engine:
//   `transcribe_local` (a task): {job, path, model, language?, task?} decodes the media file at
//     `path` and transcribes it with the model file `model` (a file of the model cache); while it
//     runs it sends "qmr://speech-progress" {job, stage: "decoding" | "transcribing", pct},
//     "qmr://speech-language" {job, language} and "qmr://speech-segments" {job, segments}; it
//     answers {segments, duration, language}. A segment is {start, end, text, words}, a word
//     {start, end, text}, times in seconds. `task` is "transcribe" (the default) or "translate".
//     A file no decoder can read fails with "cannot decode: " and the decoders' reasons.
//   `transcribe_local_cancel` (inline): {job} ends that job within a fraction of a second; it
//     then fails with "cancelled". Answers whether such a job was running.
//   `speech_release` (inline): frees the model held between jobs (a running job is cancelled).
#pragma once

#include "host/command_table.h"

namespace qmr {

class SpeechEngine;
class SpeechJobs;

void registerSpeechCommands(CommandTable &table, SpeechEngine &engine, SpeechJobs &jobs);

} // namespace qmr
