// What a decode produces: 16 kHz mono signed 16-bit samples, or the text that says why there are
// none. Also the progress callback that every decode stage shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qmr {

using Samples = std::vector<std::int16_t>;

// Called with the whole percentage of the file decoded so far (0 to 100), on the decoding thread.
using ProgressCallback = std::function<void(double percent)>;

// Takes a decode's samples while it runs, in chunks in order, instead of one list at the end.
class SampleReceiver {
public:
    virtual ~SampleReceiver() = default;
    // How many samples to make room for, before the first chunk: an estimate, which may be short.
    // A later stage of the same decode may call it again before its own first chunk.
    virtual void expect(std::size_t samples) = 0;
    virtual void receive(Samples chunk) = 0;
};

// The samples of a successful decode or the failure text. (Written out rather than std::expected so
// that the decoder also builds with the fuzzing compiler, whose library lacks it.)
class DecodeResult {
public:
    static DecodeResult success(Samples samples) { return DecodeResult(true, std::move(samples), {}); }
    static DecodeResult failure(std::string text) { return DecodeResult(false, {}, std::move(text)); }
    // Success where the samples went to a SampleReceiver as they came.
    static DecodeResult delivered(std::size_t count) {
        DecodeResult result(true, {}, {});
        result.delivered_ = count;
        return result;
    }

    bool ok() const { return ok_; }
    const Samples &samples() const { return samples_; }
    Samples takeSamples() { return std::move(samples_); }
    const std::string &error() const { return error_; }
    // Samples produced, whether held here or delivered.
    std::size_t sampleCount() const { return samples_.size() + delivered_; }

private:
    DecodeResult(bool ok, Samples samples, std::string error)
        : ok_(ok), samples_(std::move(samples)), error_(std::move(error)) {}

    bool ok_;
    Samples samples_;
    std::string error_;
    std::size_t delivered_ = 0;
};

} // namespace qmr
