// A decode's samples handed to the speech engine while the decode runs: the decoder appends 16-bit
// chunks as 32-bit floats (the form whisper.cpp reads), the engine reads them as they arrive and
// releases what it is done with. The buffer has a fixed size: a decoder that runs ahead of the engine
// waits, so a 20-hour file takes no more memory than a short one.
//
// Threads: one producer (the decoding thread: `expect`, `receive`, `finish`, `fail`) and one consumer
// (the engine: `waitFor`, `data`, `release`); `cancel` and the readers of the state from any thread.
// Samples the consumer has seen arrive stay where they are until it releases them, so it may read
// them without a lock while the producer appends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "host/media/decode_result.h"

namespace qmr {

class SampleStream : public SampleReceiver {
public:
    // `capacity`: samples held at most, arrived and not yet released.
    explicit SampleStream(std::size_t capacity);

    // An estimate of the whole length. A second announcement after samples arrived means that the
    // decode fell back to another stage, which delivers the whole sound again: its samples up to
    // where the first stage got are dropped, and the stream goes on from there.
    void expect(std::size_t samples) override;
    // Waits while the buffer is full; drops the samples once the stream is cancelled.
    void receive(Samples chunk) override;
    // The sound is complete.
    void finish();
    // The decode failed; the consumer sees `failure()` once it has read what arrived.
    void fail(std::string reason);
    // Wakes both sides for good: the producer drops what it is given, the consumer stops waiting.
    void cancel();

    // Waits until the samples before `end` (counted from the sound's start) have arrived, or the
    // stream ended or was cancelled, or the buffer is full, or `stop` is requested. Answers how many
    // samples have arrived.
    std::size_t waitFor(std::size_t end, std::stop_token stop = {});
    // The sample at `index`, which has arrived and is not released; the ones after it up to the
    // count `waitFor` answered follow it in memory.
    const float *data(std::size_t index) const;
    // Frees the samples before `index`.
    void release(std::size_t index);

    bool ended() const;
    bool full() const;
    std::optional<std::string> failure() const;
    std::size_t arrived() const;
    // The announced length, or what arrived when more did.
    std::size_t estimatedLength() const;
    std::size_t capacity() const { return capacity_; }

private:
    bool fullLocked() const { return held_ == capacity_; }

    const std::size_t capacity_;
    std::unique_ptr<float[]> buffer_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    // The index of buffer_[0] in the sound, and how many samples from there the buffer holds.
    std::size_t released_ = 0;
    std::size_t held_ = 0;
    std::size_t expected_ = 0;
    // Samples of a later decode stage still to drop (they arrived from the earlier one).
    std::size_t skip_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
    std::optional<std::string> failure_;
};

} // namespace qmr
