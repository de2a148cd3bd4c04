// The built-in stage of a decode: demuxing and decoding with the FFmpeg libraries, then our own
// mix-down, rate conversion and quantisation to 16 kHz mono 16-bit samples.
//
// Thread-safe: every call owns all of its state, so several decodes may run at once.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "host/media/decode_result.h"
#include "host/media/media_input.h"

namespace qmr {

// The extension the container probe may use as a hint: the text after the last dot of the path's
// last component, as it is (case kept). A name whose only dot is its first character (a hidden
// file), "..", a name without a dot, or an extension that is not UTF-8 gives "".
std::string probeHint(std::string_view path);

// Decodes the first track of `input` that has a codec and a known sample rate. `hint` is the
// extension for the probe (or ""). Progress goes to `onProgress` (may be empty). Failure texts:
// the library's text (the system's for failed reads), "no audio track", "empty" when the whole
// input gave no sample, or "cancelled" when `stop` is requested (looked at between packets). Never
// reads anything but `input`. With a `receiver`, the samples go to it while the decode runs and the
// result only counts them; a failure then comes before the first chunk, or is "cancelled".
DecodeResult decodeBuiltIn(MediaInput &input, const std::string &hint, const ProgressCallback &onProgress,
                           std::stop_token stop = {}, SampleReceiver *receiver = nullptr);

// Opens `path` and decodes it as above; a file that cannot be opened fails with the system's text.
DecodeResult decodeFileBuiltIn(const std::string &path, const ProgressCallback &onProgress,
                               std::stop_token stop = {}, SampleReceiver *receiver = nullptr);

} // namespace qmr
