/*
 * Writes the room header once, before the first chunk or at finish if none came. It holds the
 * larger of the expected count and that first chunk's size, followed by each chunk's samples.
 */
#include "host/media/sample_stream_writer.h"

#include <algorithm>
#include <cstdint>

namespace qmr {

void SampleStreamWriter::announce(std::size_t atLeast) {
    if (announced_) return;
    announced_ = true;
    auto room = static_cast<std::uint64_t>(std::max(expected_, atLeast));
    Bytes head(8);
    for (std::uint8_t &byte : head) {
        byte = static_cast<std::uint8_t>(room & 0xFF);
        room >>= 8;
    }
    stream_->write(RawBytes(std::move(head)));
}

void SampleStreamWriter::receive(Samples chunk) {
    announce(chunk.size());
    stream_->write(RawBytes::fromSamples(std::move(chunk)));
}

void SampleStreamWriter::finish() {
    announce(0);
    stream_->finish();
}

} // namespace qmr
