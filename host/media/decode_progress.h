// Progress of one decode, as whole percentages of the frames the track declares.
//
// A report is sent only when the whole percentage rises, so a decode sends at most 101 reports
// while it runs plus the closing 100. A track that declares fewer frames than it holds keeps
// rising past 100: the value sent is capped at 100, and the uncapped one is remembered, so the
// page may see 100 several times but never more and never a decrease. Without a declared length
// nothing is sent until the closing 100.
#pragma once

#include <cstdint>
#include <optional>

#include "host/media/decode_result.h"

namespace qmr {

class DecodeProgress {
public:
    // `declaredFrames` of 0 counts as none. `report` may be empty.
    DecodeProgress(std::optional<std::uint64_t> declaredFrames, ProgressCallback report);

    // Counts the frames of one decoded packet.
    void addFrames(std::uint64_t frames);
    // Sends the closing 100, whatever was sent before.
    void finish();

private:
    void send(double percent);

    std::uint64_t framesDone_ = 0;
    std::optional<std::uint64_t> totalFrames_;
    double lastPercent_ = -1.0;
    ProgressCallback report_;
};

} // namespace qmr
