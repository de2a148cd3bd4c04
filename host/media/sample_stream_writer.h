// A decode's samples written into a byte stream for the page while the decode runs. The stream
// carries, in order:
//   - 8 bytes: the number of samples to make room for, unsigned, little-endian (an estimate that
//     may be short; it is exact when the whole output came at once);
//   - the samples, 2 bytes each, little-endian, as `decode_audio` answers them.
// The room is announced with the first chunk, so that a stage that gave nothing (the built-in
// decoder before the FFmpeg fallback) announces nothing.
//
// Threads: used on the decoding thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "host/base/byte_stream.h"
#include "host/media/decode_result.h"

namespace qmr {

class SampleStreamWriter : public SampleReceiver {
public:
    explicit SampleStreamWriter(std::shared_ptr<ByteStream> stream) : stream_(std::move(stream)) {}

    void expect(std::size_t samples) override { expected_ = samples; }
    void receive(Samples chunk) override;
    // A clean end after everything received (announcing no room if nothing came).
    void finish();
    void fail() { stream_->fail(); }

private:
    void announce(std::size_t atLeast);

    std::shared_ptr<ByteStream> stream_;
    std::size_t expected_ = 0;
    bool announced_ = false;
};

} // namespace qmr
