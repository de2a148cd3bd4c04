// Lets a cancel stop whisper.cpp in the middle of a pass of the model. whisper.cpp asks its abort
// callback only between passes, and an encoder pass takes seconds; ggml's processor backend can
// stop between any two operations of a pass, but whisper.cpp keeps its backends to itself. So this
// file defines ggml_backend_init_by_type over ggml's own (compute_stop.cpp says how), and every
// processor backend made through it asks the stop token of the transcription that runs.
#pragma once

#include <stop_token>

namespace qmr {

// While it lives, the computations of the model stop as soon as `stop` is requested. One at a time
// (the engine runs one transcription at a time).
class ComputeStop {
public:
    explicit ComputeStop(const std::stop_token &stop);
    ~ComputeStop();
    ComputeStop(const ComputeStop &) = delete;
    ComputeStop &operator=(const ComputeStop &) = delete;
};

} // namespace qmr
