// The engine worker's side of the conversation (worker_protocol.h): requests are read from `input`,
// jobs run one at a time in arrival order on a thread of their own with one engine (the model stays
// loaded from job to job), and their messages are written to `output`. Returns when `input` ends,
// which cancels the running job and the waiting ones.
#pragma once

namespace qmr {

void runWorkerLoop(int input, int output);

} // namespace qmr
