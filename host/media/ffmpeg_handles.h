// Owning handles for the decoding library's objects, its error texts, and the byte-stream reader
// over a MediaInput.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "host/media/media_input.h"

namespace qmr {

struct FormatContextDeleter {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct SwrContextDeleter {
    void operator()(SwrContext *context) const { swr_free(&context); }
};
// The reader's buffer may have been replaced by the library; free the one it holds now.
struct AvioContextDeleter {
    void operator()(AVIOContext *context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

// An opened container; close it before the reader it reads through (declare the reader first).
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AvioContextPtr = std::unique_ptr<AVIOContext, AvioContextDeleter>;

// Unreferences a packet or frame at the end of a scope, so that every path gives its data back.
template <class Object, void (*unref)(Object *)> class ScopedUnref {
public:
    explicit ScopedUnref(Object *object) : object_(object) {}
    ~ScopedUnref() { unref(object_); }
    ScopedUnref(const ScopedUnref &) = delete;
    ScopedUnref &operator=(const ScopedUnref &) = delete;

private:
    Object *object_;
};
using PacketUnref = ScopedUnref<AVPacket, av_packet_unref>;
using FrameUnref = ScopedUnref<AVFrame, av_frame_unref>;

// The library's text for an error code, e.g. "Invalid data found when processing input".
std::string avErrorText(int code);

// A byte-stream reader over `input` with a 64 KiB read-ahead buffer; nullptr when out of memory.
// `input` must outlive it.
AvioContextPtr openAvio(MediaInput &input);

} // namespace qmr
