#include "host/media/mono_resampler.h"

namespace qmr {

MonoResampler::MonoResampler(double sourceRate)
    : ratio_(sourceRate / kOutputRate), decimating_(ratio_ >= 1.0), nextThreshold_(ratio_) {}

void MonoResampler::finish(Samples &out) {
    if (decimating_ && count_ != 0) out.push_back(windowMean(accumulator_, count_));
    count_ = 0;
}

} // namespace qmr
