// Turns the decoded frames of one track into 16 kHz mono samples, in one pass per frame: float
// conversion where the decoder gives another sample format, mix-down, rate conversion and
// quantisation. It also counts the frames for the progress reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/media/decode_progress.h"
#include "host/media/decode_result.h"
#include "host/media/ffmpeg_handles.h"
#include "host/media/mono_resampler.h"

namespace qmr {

// How many output samples to reserve before decoding: the declared frame count converted to the
// output rate plus room for codec padding, or 1,048,576 when nothing is declared. A header can
// claim any length, so the hint is capped by what the file's size could plausibly hold and by an
// absolute bound; past the reservation the buffer simply grows.
std::size_t outputReservation(std::optional<std::uint64_t> declaredFrames, double ratio, std::int64_t inputBytes);

// How long a track is, as far as its container knows before decoding.
struct TrackLength {
    std::optional<std::uint64_t> frames;
    // The container only guessed the length from the bit rate (an MP3 without an info frame, bare
    // AAC): good enough to show progress and, with some room, to size buffers; it may be short.
    bool estimated = false;
};

class FrameSink {
public:
    enum class Outcome {
        Accepted,
        // The frame has another sample rate than the track declared: the stream needs a decoder
        // reset, which ends this decode with what it holds.
        RateChanged,
        // The float conversion failed; `errorCode` says why.
        Failed,
    };

    // With a `receiver`, the samples go to it in chunks as they are produced, and `finish` keeps none.
    FrameSink(int sampleRate, TrackLength length, std::int64_t inputBytes, ProgressCallback onProgress,
              SampleReceiver *receiver = nullptr);
    ~FrameSink();
    FrameSink(const FrameSink &) = delete;
    FrameSink &operator=(const FrameSink &) = delete;

    Outcome consume(const AVFrame &frame);
    int errorCode() const { return errorCode_; }
    bool hasOutput() const { return handedOver_ > 0 || !samples_.empty(); }
    // Samples already given to the receiver.
    std::size_t handedOver() const { return handedOver_; }

    // Flushes the open window, sends the closing 100 and hands over the samples (to the receiver,
    // when there is one: then the list returned is empty).
    Samples finish();

private:
    void handOver();
    template <class Sample> void mixInterleaved(const Sample *data, int channels, int frames);
    template <class Sample> void mixPlanar(const Sample *const *planes, int channels, int frames);
    // The frame as interleaved floats in `converted_`, or nullptr on failure.
    const float *convert(const AVFrame &frame, int channels);

    int sampleRate_;
    MonoResampler resampler_;
    DecodeProgress progress_;
    Samples samples_;
    SampleReceiver *receiver_;
    std::size_t handedOver_ = 0;
    // Kept between frames; replaced only when a frame needs more room.
    std::vector<float> converted_;
    // The converter for the current sample format and channel layout.
    SwrContextPtr converter_;
    int converterFormat_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout converterLayout_{};
    int errorCode_ = 0;
};

} // namespace qmr
