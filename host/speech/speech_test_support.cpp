/*
 * Builds the speech tests' sound from a fixed-seed generator, writes it as a WAV file, and feeds
 * it to a SampleStream from a thread of its own, in chunks, as a decoder would.
 */
#include "host/speech/speech_test_support.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace qmr::testing {

// The first quietSeconds × 16000 samples stay zero. The rest come from a linear congruential
// generator seeded with a constant, so every call gives the same sound and recorded transcripts
// stay comparable. Each value is 0 to 3999 divided by 20000, at most about 0.2, and is scaled to
// 16-bit, at most about 6551.
Samples testSound(double seconds, double quietSeconds) {
    Samples samples(static_cast<std::size_t>(seconds * 16000));
    std::uint32_t state = 12345;
    for (std::size_t i = static_cast<std::size_t>(quietSeconds * 16000); i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const float value = static_cast<float>(static_cast<std::int32_t>(state >> 8) % 4000) / 20000.0f;
        samples[i] = static_cast<std::int16_t>(value * 32767);
    }
    return samples;
}

// Writes a 44-byte header for mono 16-bit PCM at 16 kHz. The byte rate is 16000 × 2 = 32000 and
// the block size is 2. The RIFF size is 36 plus the data bytes, e.g. 1 s gives 32000 data bytes
// and 32036.
void writeWav(const std::filesystem::path &file, const Samples &sound) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(sound.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char *>(sound.data()), static_cast<std::streamsize>(bytes));
}

FedStream::FedStream(Samples sound, std::size_t capacity) : stream_(std::make_unique<SampleStream>(capacity)) {
    // The feeder announces the total with expect, then passes chunks of 4096 samples (the last one
    // may be shorter), then calls finish to mark the end of the sound.
    feeder_ = std::jthread([this, sound = std::move(sound)] {
        stream_->expect(sound.size());
        constexpr std::size_t kChunk = 4096;
        for (std::size_t at = 0; at < sound.size(); at += kChunk) {
            const auto end = sound.begin() + static_cast<std::ptrdiff_t>(std::min(sound.size(), at + kChunk));
            stream_->receive(Samples(sound.begin() + static_cast<std::ptrdiff_t>(at), end));
        }
        stream_->finish();
    });
}

// cancel comes before join, so that a feeder still waiting on the stream can return and the join
// can end.
FedStream::~FedStream() {
    stream_->cancel();
    feeder_.join();
}

} // namespace qmr::testing
