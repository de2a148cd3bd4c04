// Bytes that a command writes while it works and the page reads while they are being written (the
// samples of a decode that is still running). The writer hands over whole chunks; the reader takes
// them in order and drops each once it has been sent on, so nothing is held twice and what has been
// read is not held at all.
//
// A stream ends in one of two ways: `finish` (everything written has been read, then a clean end)
// or `fail` (the reader cuts the transfer, so that the page can never take a part for the whole).
// The reader going away (`cancel`) asks the writer to stop: its work has nobody to read it.
//
// Threads: the writer and the reader may be on different threads; every method is thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "host/base/raw_bytes.h"

namespace qmr {

class ByteStream {
public:
    enum class State { Open, Finished, Failed };

    // Writer's side. Writes after the end, or after a cancel, are dropped.
    void write(RawBytes chunk);
    void finish();
    void fail();
    // Requested when the reader has gone away (or `cancel` was called for any other reason).
    std::stop_token stopToken() const { return stop_.get_token(); }

    // Reader's side. `take` gives the next chunk; nothing when none is waiting, and then `state`
    // says whether more may come.
    std::optional<RawBytes> take();
    State state() const;
    // Called on the writer's thread after every write and at the end. Set it empty before the
    // reader goes away: it is never called after `setOnReady` returns.
    void setOnReady(std::function<void()> onReady);
    void cancel();

private:
    void end(State state);

    mutable std::mutex mutex_;
    std::deque<RawBytes> chunks_;
    State state_ = State::Open;
    std::function<void()> onReady_;
    std::stop_source stop_;
};

} // namespace qmr
