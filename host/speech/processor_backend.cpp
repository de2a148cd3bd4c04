#include "host/speech/processor_backend.h"

#include <filesystem>
#include <mutex>

#include <dlfcn.h>

#include <ggml-backend.h>
#include <whisper.h>

#include "host/base/text_utils.h"

namespace qmr {

namespace {

bool hasProcessorBackend() { return ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) != nullptr; }

// The folder of whisper.cpp's library as loaded, which is where the backends were installed with it.
std::filesystem::path whisperLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&whisper_init_from_file_with_params), &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

std::expected<void, std::string> load() {
    // A ggml built with its backends inside has the processor's registered already.
    if (hasProcessorBackend()) return {};
#ifdef QMR_WHISPER_INSTALLED
    ggml_backend_load_all();
    if (hasProcessorBackend()) return {};
    return std::unexpected("the installed whisper.cpp has no processor backend that loads on this machine");
#else
    const std::filesystem::path folder = whisperLibraryFolder();
    ggml_backend_load_all_from_path(folder.c_str());
    if (hasProcessorBackend()) return {};
    return std::unexpected("no processor backend of the speech engine loads on this machine (libggml-cpu-*.so in " +
                           lossyUtf8(folder.string()) + ")");
#endif
}

} // namespace

std::expected<void, std::string> loadProcessorBackend() {
    static std::once_flag once;
    static std::expected<void, std::string> loaded;
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}

} // namespace qmr
