/*
 * All samples sit in one fixed array whose element 0 is sound index released_, with held_ filled
 * after it. receive converts and appends while there is room, and release shifts the unread tail
 * to the front. A single mutex and condition variable guard every field, and each change wakes
 * both sides.
 */
#include "host/speech/sample_stream.h"

#include <algorithm>
#include <cstring>

namespace qmr {

SampleStream::SampleStream(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), buffer_(new float[capacity_]) {}

void SampleStream::expect(std::size_t samples) {
    std::lock_guard lock(mutex_);
    expected_ = samples;
    // Example: after 3 samples of the first stage, skip_ becomes 3, so the second stage's first 3
    // are dropped and its 4th lands at index 3.
    skip_ = released_ + held_;
}

void SampleStream::receive(Samples chunk) {
    std::unique_lock lock(mutex_);
    std::size_t next = std::min(skip_, chunk.size());
    skip_ -= next;
    while (next < chunk.size()) {
        // Blocks until the consumer releases room; after a cancel, the rest of the chunk is
        // dropped.
        changed_.wait(lock, [this] { return cancelled_ || !fullLocked(); });
        if (cancelled_) return;
        const std::size_t count = std::min(chunk.size() - next, capacity_ - held_);
        float *into = buffer_.get() + held_;
        for (std::size_t i = 0; i < count; ++i) into[i] = static_cast<float>(chunk[next + i]) / 32768.0f;
        held_ += count;
        next += count;
        changed_.notify_all();
    }
}

void SampleStream::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void SampleStream::fail(std::string reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
    changed_.notify_all();
}

void SampleStream::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

std::size_t SampleStream::waitFor(std::size_t end, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [&] {
        // A full buffer also ends the wait, because nothing more can arrive until the consumer
        // releases something.
        return released_ + held_ >= end || finished_ || failure_ || cancelled_ || fullLocked();
    });
    return released_ + held_;
}

const float *SampleStream::data(std::size_t index) const {
    std::lock_guard lock(mutex_);
    // The caller keeps index between released_ and released_ + held_, so the offset stays inside
    // the buffer.
    return buffer_.get() + (index - released_);
}

void SampleStream::release(std::size_t index) {
    std::lock_guard lock(mutex_);
    // Indices already released count as nothing, and the count is capped at held_. Example:
    // released_ 100 and held_ 40, then release(120) frees 20, while release(90) frees none.
    const std::size_t count = std::min(index - std::min(index, released_), held_);
    if (count == 0) return;
    std::memmove(buffer_.get(), buffer_.get() + count, (held_ - count) * sizeof(float));
    released_ += count;
    held_ -= count;
    changed_.notify_all();
}

bool SampleStream::ended() const {
    std::lock_guard lock(mutex_);
    return finished_ || failure_ || cancelled_;
}

bool SampleStream::full() const {
    std::lock_guard lock(mutex_);
    return fullLocked();
}

std::optional<std::string> SampleStream::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::size_t SampleStream::arrived() const {
    std::lock_guard lock(mutex_);
    return released_ + held_;
}

std::size_t SampleStream::estimatedLength() const {
    std::lock_guard lock(mutex_);
    return std::max(expected_, released_ + held_);
}

} // namespace qmr
