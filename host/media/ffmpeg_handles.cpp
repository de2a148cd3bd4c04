/*
 * Adapts a MediaInput to the library's byte-stream reader through read and seek callbacks that
 * receive the input as their opaque pointer, and turns error codes into text.
 */
#include "host/media/ffmpeg_handles.h"

#include <cstdint>

namespace qmr {

namespace {

constexpr int kReadAhead = 64 * 1024;

int readInput(void *opaque, std::uint8_t *buffer, int size) {
    return static_cast<MediaInput *>(opaque)->read(buffer, size);
}

std::int64_t seekInput(void *opaque, std::int64_t offset, int whence) {
    auto *input = static_cast<MediaInput *>(opaque);
    // A size query asks for the input's total length instead of moving.
    if (whence & AVSEEK_SIZE) return input->size();
    // The force flag is cleared so the input sees only the plain whence.
    return input->seek(offset, whence & ~AVSEEK_FORCE);
}

} // namespace

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AvioContextPtr openAvio(MediaInput &input) {
    auto *buffer = static_cast<std::uint8_t *>(av_malloc(kReadAhead));
    if (!buffer) return nullptr;
    AVIOContext *context = avio_alloc_context(buffer, kReadAhead, 0, &input, readInput, nullptr, seekInput);
    // The reader never took the buffer, so it is freed here; the handle then holds null.
    if (!context) av_free(buffer);
    return AvioContextPtr(context);
}

} // namespace qmr
