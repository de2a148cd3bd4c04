// A decode's samples gathered as 32-bit floats, the form whisper.cpp reads, while the decode runs:
// the 16-bit chunks are converted as they arrive and dropped, so the job holds one copy of the
// sound, as floats, and nothing else.
//
// Threads: used on the decoding thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "host/media/decode_result.h"

namespace qmr {

class FloatSamples : public SampleReceiver {
public:
    // A second announcement after samples arrived starts over: the decode fell back to another
    // stage, which delivers the whole sound again.
    void expect(std::size_t samples) override;
    void receive(Samples chunk) override;

    const std::vector<float> &samples() const { return samples_; }

private:
    std::vector<float> samples_;
};

} // namespace qmr
