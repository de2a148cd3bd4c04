// Builds a decode's peaks on the way: a SampleReceiver that summarises every chunk and passes it on
// unchanged to the receiver behind it, if any (with none, the samples are dropped once summarised).
//
// Threads: the decoding thread only.
#pragma once

#include "host/media/decode_result.h"
#include "host/media/peak_summary.h"

namespace qmr {

class PeakRecorder : public SampleReceiver {
public:
    explicit PeakRecorder(SampleReceiver *next = nullptr) : next_(next) {}

    void expect(std::size_t samples) override;
    void receive(Samples chunk) override;
    // The peaks of the samples received since the last stage began.
    Peaks finish() { return builder_.finish(); }

private:
    SampleReceiver *next_;
    PeakBuilder builder_;
};

} // namespace qmr
