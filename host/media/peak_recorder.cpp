#include "host/media/peak_recorder.h"

#include <utility>

namespace qmr {

void PeakRecorder::expect(std::size_t samples) {
    // The pipeline announces again before a later stage's first chunk; only that stage's samples count.
    if (builder_.sampleCount() > 0) builder_.finish();
    if (next_) next_->expect(samples);
}

void PeakRecorder::receive(Samples chunk) {
    builder_.add(chunk);
    if (next_) next_->receive(std::move(chunk));
}

} // namespace qmr
