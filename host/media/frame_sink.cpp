#include "host/media/frame_sink.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/base/memory_hints.h"

namespace qmr {

namespace {

constexpr std::size_t kDefaultReservation = 1'048'576;
// Decoders give up to a few thousand frames more than the declared length (codec padding that the
// container does not mark). Without room for them the buffer would be copied into twice the space
// for the last few hundred samples, doubling the decode's peak memory; one second of output is
// ample room.
constexpr double kPaddingRoom = 16000.0;
// Above what real codecs give per input byte (a 6 kbit/s speech codec gives about 21); where a
// file gives more (digital silence in a lossless file), the buffer simply grows.
constexpr double kSamplesPerInputByte = 64.0;
// About 37 hours at 16 kHz (4 GiB), the most the page can take in. Only the part that is written
// takes memory, so a long recording is held in one piece of its own size: growing would copy the
// samples into twice the room, and that copy would be the decode's peak.
constexpr double kMaxReservation = double(1u << 31);
// A length guessed from the bit rate may be a little short; room for a tenth more spares most such
// files the copy.
constexpr std::uint64_t kEstimateRoomDivisor = 10;
// Samples handed to a receiver at a time: about 16 s of audio, so that the reader follows the
// decode closely, and few enough chunks (225 an hour) that handing them over costs nothing.
constexpr std::size_t kChunkSamples = std::size_t(1) << 18;
// One packet adds at most a few thousand samples past the chunk size; room for them spares the copy.
constexpr std::size_t kChunkRoom = kChunkSamples + 16384;


} // namespace

std::size_t outputReservation(std::optional<std::uint64_t> declaredFrames, double ratio, std::int64_t inputBytes) {
    if (!declaredFrames || *declaredFrames == 0) return kDefaultReservation;
    double wanted = std::floor(static_cast<double>(*declaredFrames) / ratio) + kPaddingRoom;
    double plausible = std::max(double(kDefaultReservation),
                                static_cast<double>(std::max<std::int64_t>(inputBytes, 0)) * kSamplesPerInputByte);
    return static_cast<std::size_t>(std::min({wanted, plausible, kMaxReservation}));
}

FrameSink::FrameSink(int sampleRate, TrackLength length, std::int64_t inputBytes, ProgressCallback onProgress,
                     SampleReceiver *receiver)
    : sampleRate_(sampleRate), resampler_(sampleRate),
      progress_(length.frames, std::move(onProgress), length.estimated ? 99.0 : 100.0), receiver_(receiver) {
    std::optional<std::uint64_t> hint = length.frames;
    if (length.estimated && hint) *hint += *hint / kEstimateRoomDivisor;
    const std::size_t expected = outputReservation(hint, resampler_.ratio(), inputBytes);
    if (receiver_) {
        // The receiver holds the whole; here only one chunk at a time.
        receiver_->expect(expected);
        samples_.reserve(kChunkRoom);
        return;
    }
    samples_.reserve(expected);
    adviseLargePages(samples_.data(), samples_.capacity() * sizeof(std::int16_t));
}

FrameSink::~FrameSink() { av_channel_layout_uninit(&converterLayout_); }

FrameSink::Outcome FrameSink::consume(const AVFrame &frame) {
    if (frame.sample_rate != sampleRate_) return Outcome::RateChanged;
    const int channels = frame.ch_layout.nb_channels;
    const int frames = frame.nb_samples;
    // A frame without channels or samples holds nothing to mix (and no planes to read).
    if (channels <= 0 || frames <= 0) return Outcome::Accepted;

    // Floats are mixed where they lie, and 16-bit samples are scaled on the way: the same values
    // in the same order as after the library's conversion, without the copy.
    switch (frame.format) {
    case AV_SAMPLE_FMT_FLT:
        mixInterleaved(reinterpret_cast<const float *>(frame.extended_data[0]), channels, frames);
        break;
    case AV_SAMPLE_FMT_FLTP:
        mixPlanar(reinterpret_cast<const float *const *>(frame.extended_data), channels, frames);
        break;
    case AV_SAMPLE_FMT_S16:
        mixInterleaved(reinterpret_cast<const std::int16_t *>(frame.extended_data[0]), channels, frames);
        break;
    case AV_SAMPLE_FMT_S16P:
        mixPlanar(reinterpret_cast<const std::int16_t *const *>(frame.extended_data), channels, frames);
        break;
    default: {
        const float *converted = convert(frame, channels);
        if (!converted) return Outcome::Failed;
        mixInterleaved(converted, channels, frames);
    }
    }
    progress_.addFrames(static_cast<std::uint64_t>(frames));
    if (receiver_ && samples_.size() >= kChunkSamples) handOver();
    return Outcome::Accepted;
}

void FrameSink::handOver() {
    handedOver_ += samples_.size();
    receiver_->receive(std::move(samples_));
    samples_ = Samples();
    samples_.reserve(kChunkRoom);
}

Samples FrameSink::finish() {
    resampler_.finish(samples_);
    progress_.finish();
    if (!receiver_) return std::move(samples_);
    if (!samples_.empty()) handOver();
    return {};
}

// The common channel counts get their own loops, so that the mix-down is unrolled and inlined
// into the rate converter's inner loop.
template <class Sample> void FrameSink::mixInterleaved(const Sample *data, int channels, int frames) {
    const auto n = static_cast<std::size_t>(frames);
    switch (channels) {
    case 1:
        resampler_.pushFrames(
            n, [data](std::size_t i) { return mixDown(data + i, 1); }, samples_);
        break;
    case 2:
        resampler_.pushFrames(
            n, [data](std::size_t i) { return mixDown(data + 2 * i, 2); }, samples_);
        break;
    default:
        resampler_.pushFrames(
            n, [data, channels](std::size_t i) { return mixDown(data + i * std::size_t(channels), channels); },
            samples_);
    }
}

template <class Sample> void FrameSink::mixPlanar(const Sample *const *planes, int channels, int frames) {
    const auto n = static_cast<std::size_t>(frames);
    switch (channels) {
    case 1:
        resampler_.pushFrames(
            n, [planes](std::size_t i) { return mixDownPlanar(planes, 1, i); }, samples_);
        break;
    case 2:
        resampler_.pushFrames(
            n, [planes](std::size_t i) { return mixDownPlanar(planes, 2, i); }, samples_);
        break;
    default:
        resampler_.pushFrames(
            n, [planes, channels](std::size_t i) { return mixDownPlanar(planes, channels, i); }, samples_);
    }
}

const float *FrameSink::convert(const AVFrame &frame, int channels) {
    if (!converter_ || frame.format != converterFormat_ ||
        av_channel_layout_compare(&frame.ch_layout, &converterLayout_) != 0) {
        converter_.reset();
        av_channel_layout_uninit(&converterLayout_);
        SwrContext *raw = nullptr;
        // Same layout and rate on both sides: the converter only changes the sample format.
        errorCode_ = av_channel_layout_copy(&converterLayout_, &frame.ch_layout);
        if (errorCode_ >= 0)
            errorCode_ =
                swr_alloc_set_opts2(&raw, &converterLayout_, AV_SAMPLE_FMT_FLT, frame.sample_rate, &converterLayout_,
                                    static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        converter_.reset(raw);
        if (errorCode_ >= 0) errorCode_ = swr_init(converter_.get());
        if (errorCode_ < 0) {
            converter_.reset();
            return nullptr;
        }
        converterFormat_ = frame.format;
    }
    const std::size_t needed = std::size_t(frame.nb_samples) * std::size_t(channels);
    if (converted_.size() < needed) converted_ = std::vector<float>(needed);
    auto *out = reinterpret_cast<std::uint8_t *>(converted_.data());
    int done = swr_convert(converter_.get(), &out, frame.nb_samples,
                           const_cast<const std::uint8_t **>(frame.extended_data), frame.nb_samples);
    if (done != frame.nb_samples) {
        errorCode_ = done < 0 ? done : AVERROR_BUG;
        return nullptr;
    }
    return converted_.data();
}

} // namespace qmr
