// Feeds arbitrary bytes to the built-in decoding stage. The first byte picks the extension hint
// (the probe trusts it when the bytes are ambiguous); the rest is the file. Besides crashes and
// sanitizer reports it checks what callers rely on: progress never falls and never passes 100, a
// success holds samples and a failure says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "host/media/ffmpeg_decoder.h"
#include "host/media/media_input.h"

namespace {

const char *const kHints[] = {"",     "mp3", "m4a",  "mp4", "mov", "aac", "wav",
                              "flac", "ogg", "aiff", "caf", "mkv", "webm"};

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const char *hint = kHints[data[0] % std::size(kHints)];
    qmr::MemoryInput input(data + 1, size - 1);

    double last = -1.0;
    qmr::DecodeResult result = qmr::decodeBuiltIn(input, hint, [&last](double percent) {
        check(percent >= last && percent >= 0.0 && percent <= 100.0);
        last = percent;
    });
    if (result.ok())
        check(!result.samples().empty() && last == 100.0);
    else
        check(!result.error().empty());
    return 0;
}
