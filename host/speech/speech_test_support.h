// What the speech tests share: a noise as loud as speech after some quiet, fed to the engine by a
// decoder thread as a real decode would, and WAV files of it.
#pragma once

#include <filesystem>
#include <memory>
#include <thread>

#include "host/media/decode_result.h"
#include "host/speech/sample_stream.h"

namespace qmr::testing {

// Quiet, then a noise as loud as speech: the model hears whatever it hears in it.
Samples testSound(double seconds, double quietSeconds = 2);

void writeWav(const std::filesystem::path &file, const Samples &sound);

// A stream of `capacity` samples fed with `sound` in decoder-sized chunks by a thread of its own.
class FedStream {
public:
    FedStream(Samples sound, std::size_t capacity);
    ~FedStream();
    SampleStream &stream() { return *stream_; }

private:
    std::unique_ptr<SampleStream> stream_;
    std::jthread feeder_;
};

} // namespace qmr::testing
