#include "host/base/byte_stream.h"

#include <utility>

namespace qmr {

void ByteStream::write(RawBytes chunk) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Open || stop_.stop_requested() || chunk.empty()) return;
    chunks_.push_back(std::move(chunk));
    if (onReady_) onReady_();
}

void ByteStream::finish() { end(State::Finished); }

void ByteStream::fail() { end(State::Failed); }

void ByteStream::end(State state) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Open) return;
    state_ = state;
    // A failed transfer is cut as it stands: what has not been sent is of no use any more.
    if (state == State::Failed) chunks_.clear();
    if (onReady_) onReady_();
}

std::optional<RawBytes> ByteStream::take() {
    std::lock_guard lock(mutex_);
    if (chunks_.empty()) return std::nullopt;
    RawBytes chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
}

ByteStream::State ByteStream::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void ByteStream::setOnReady(std::function<void()> onReady) {
    std::lock_guard lock(mutex_);
    onReady_ = std::move(onReady);
}

void ByteStream::cancel() {
    {
        std::lock_guard lock(mutex_);
        chunks_.clear();
    }
    // Outside the lock: stop callbacks run here and may write to the stream.
    stop_.request_stop();
}

} // namespace qmr
