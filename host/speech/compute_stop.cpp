#include "host/speech/compute_stop.h"

#include <atomic>

#include <ggml-backend.h>
#include <ggml-cpu.h>

namespace qmr {

namespace {

std::atomic<const std::stop_token *> running{nullptr};

bool stopRequested(void *) {
    const std::stop_token *stop = running.load(std::memory_order_acquire);
    return stop && stop->stop_requested();
}

} // namespace

ComputeStop::ComputeStop(const std::stop_token &stop) { running.store(&stop, std::memory_order_release); }

ComputeStop::~ComputeStop() { running.store(nullptr, std::memory_order_release); }

} // namespace qmr

extern "C" ggml_backend_t __real_ggml_backend_init_by_type(enum ggml_backend_dev_type type, const char *params);

extern "C" ggml_backend_t __wrap_ggml_backend_init_by_type(enum ggml_backend_dev_type type, const char *params) {
    ggml_backend_t backend = __real_ggml_backend_init_by_type(type, params);
    if (backend && type == GGML_BACKEND_DEVICE_TYPE_CPU) ggml_backend_cpu_set_abort_callback(backend, qmr::stopRequested, nullptr);
    return backend;
}
