// The bytes of a raw-byte answer, owned in whatever container produced them (a file's bytes,
// decoded samples), so that they reach the page without being copied or converted on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace qmr {

using Bytes = std::vector<std::uint8_t>;

class RawBytes {
public:
    RawBytes() = default;
    RawBytes(Bytes bytes); // NOLINT(google-explicit-constructor): every byte vector is a raw answer
    // 16-bit samples as the page reads them: 2 bytes each, low byte first (swapped in place where
    // the machine is big-endian), in the samples' own memory.
    static RawBytes fromSamples(std::vector<std::int16_t> samples);

    const std::uint8_t *data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Gives the memory of the bytes before `offset` back to the system, whole pages only, once they
    // have been sent on and will not be read again: a long answer is then never held twice.
    void discardBefore(std::size_t offset);

    friend bool operator==(const RawBytes &a, const Bytes &b);
    friend std::ostream &operator<<(std::ostream &out, const RawBytes &bytes);

private:
    std::shared_ptr<void> owner_;
    std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace qmr
