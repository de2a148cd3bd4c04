// ggml's processor backend comes as libraries of its own, one per family of x86-64 processors
// (SSE4.2, AVX, AVX2, AVX-512, ...), and ggml loads the best one this processor runs. They sit
// beside whisper.cpp's library. The package's one build so runs fast on any x86-64 machine.
#pragma once

#include <expected>
#include <string>

namespace qmr {

// Makes the processor backend available to whisper.cpp, once; later calls repeat the first answer.
std::expected<void, std::string> loadProcessorBackend();

} // namespace qmr
