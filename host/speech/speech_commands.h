// The commands of the offline speech engine, which runs in its worker process (speech_worker.h):
//   `transcribe_local` (a task): {job, path, model, language?, task?} decodes the media file at
//     `path` and transcribes it with the model file `model` (a file of the model cache); while it
//     runs it sends "qmr://speech-progress" {job, stage: "decoding" | "transcribing", pct, and while
//     transcribing position and duration: the time reached and the sound's length, in seconds},
//     "qmr://speech-language" {job, language} and "qmr://speech-segments" {job, segments}; it
//     answers {segments, duration, language, stats}. A segment is {start, end, text, words}, a word
//     {start, end, text}, times in seconds. `task` is "transcribe" (the default) or "translate".
//     A file no decoder can read fails with "cannot decode: " and the decoders' reasons; a worker
//     that stops under the job, with "The offline engine stopped unexpectedly" and what it last said.
//   `transcribe_local_cancel` (inline): {job} ends that job within a fraction of a second; it
//     then fails with "cancelled". Answers whether such a job was running.
//   `speech_release` (inline): ends the worker and the model it holds (a running job is cancelled).
#pragma once

#include "host/command_table.h"

namespace qmr {

class SpeechJobs;
class SpeechWorker;

void registerSpeechCommands(CommandTable &table, SpeechWorker &worker, SpeechJobs &jobs);

} // namespace qmr
