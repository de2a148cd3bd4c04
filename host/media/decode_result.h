// What a decode produces: 16 kHz mono signed 16-bit samples, or the text that says why there are
// none. Also the progress callback that every decode stage shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qmr {

using Samples = std::vector<std::int16_t>;

// Called with the whole percentage of the file decoded so far (0 to 100), on the decoding thread.
using ProgressCallback = std::function<void(double percent)>;

// The samples of a successful decode or the failure text. (Written out rather than std::expected so
// that the decoder also builds with the fuzzing compiler, whose library lacks it.)
class DecodeResult {
public:
    static DecodeResult success(Samples samples) { return DecodeResult(true, std::move(samples), {}); }
    static DecodeResult failure(std::string text) { return DecodeResult(false, {}, std::move(text)); }

    bool ok() const { return ok_; }
    const Samples &samples() const { return samples_; }
    Samples takeSamples() { return std::move(samples_); }
    const std::string &error() const { return error_; }

private:
    DecodeResult(bool ok, Samples samples, std::string error)
        : ok_(ok), samples_(std::move(samples)), error_(std::move(error)) {}

    bool ok_;
    Samples samples_;
    std::string error_;
};

} // namespace qmr
