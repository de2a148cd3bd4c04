/*
 * Wraps a byte vector or a sample vector in a shared owner and keeps a pointer and size into that
 * owner's buffer, so copies of a RawBytes share one allocation.
 */
#include "host/base/raw_bytes.h"

#include <algorithm>
#include <bit>

#include "host/base/memory_hints.h"

namespace qmr {

RawBytes::RawBytes(Bytes bytes) {
    auto owned = std::make_shared<Bytes>(std::move(bytes));
    data_ = owned->data();
    size_ = owned->size();
    owner_ = std::move(owned);
}

RawBytes RawBytes::fromSamples(std::vector<std::int16_t> samples) {
    if constexpr (std::endian::native == std::endian::big) {
        for (std::int16_t &s : samples) s = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(s)));
    }
    auto owned = std::make_shared<std::vector<std::int16_t>>(std::move(samples));
    RawBytes raw;
    // The bytes are the samples' own storage: a 3-sample vector gives size_ 6.
    raw.data_ = reinterpret_cast<std::uint8_t *>(owned->data());
    raw.size_ = owned->size() * sizeof(std::int16_t);
    raw.owner_ = std::move(owned);
    return raw;
}

// An offset past the end is clamped to size_, so only pages inside the buffer are ever discarded.
void RawBytes::discardBefore(std::size_t offset) { discardPages(data_, std::min(offset, size_)); }

bool operator==(const RawBytes &a, const Bytes &b) {
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.data());
}

std::ostream &operator<<(std::ostream &out, const RawBytes &bytes) {
    return out << bytes.size() << " raw bytes";
}

} // namespace qmr
