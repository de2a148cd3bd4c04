#include "host/speech/compute_stop.h"

#include <atomic>

#include <dlfcn.h>

#include <ggml-backend.h>

namespace qmr {

namespace {

std::atomic<const std::stop_token *> running{nullptr};

bool stopRequested(void *) {
    const std::stop_token *stop = running.load(std::memory_order_acquire);
    return stop && stop->stop_requested();
}

using BackendInit = ggml_backend_t (*)(enum ggml_backend_dev_type, const char *);

} // namespace

ComputeStop::ComputeStop(const std::stop_token &stop) { running.store(&stop, std::memory_order_release); }

ComputeStop::~ComputeStop() { running.store(nullptr, std::memory_order_release); }

} // namespace qmr

// whisper.cpp and ggml are shared libraries, loaded after the object that holds this definition (the
// speech module, or a program that links the engine), so the dynamic linker binds whisper.cpp's
// calls here; ggml's own function is the next definition in that order. This file is compiled into
// that object itself, not into a static library, whose symbols the module keeps to itself.
extern "C" __attribute__((visibility("default"))) ggml_backend_t ggml_backend_init_by_type(enum ggml_backend_dev_type type,
                                                                                           const char *params) {
    static const auto ggmlInit = reinterpret_cast<qmr::BackendInit>(dlsym(RTLD_NEXT, "ggml_backend_init_by_type"));
    if (!ggmlInit) return nullptr;
    ggml_backend_t backend = ggmlInit(type, params);
    if (!backend || type != GGML_BACKEND_DEVICE_TYPE_CPU) return backend;
    // The processor backend lives in a library of its own, chosen at run time for the processor.
    ggml_backend_reg_t reg = ggml_backend_dev_backend_reg(ggml_backend_get_device(backend));
    auto setAbortCallback =
        reinterpret_cast<ggml_backend_set_abort_callback_t>(ggml_backend_reg_get_proc_address(reg, "ggml_backend_set_abort_callback"));
    if (setAbortCallback) setAbortCallback(backend, qmr::stopRequested, nullptr);
    return backend;
}
