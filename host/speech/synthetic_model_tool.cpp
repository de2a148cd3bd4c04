// Writes a synthetic Whisper model for the end-to-end tests and the benchmarks:
//   synthetic_whisper_ggml tiny|base|small FILE
#include <cstdio>

#include "host/speech/synthetic_model.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s tiny|base|small FILE\n", argv[0]);
        return 2;
    }
    auto shape = qmr::syntheticShape(argv[1]);
    auto written = shape ? qmr::writeSyntheticModel(argv[2], *shape) : std::unexpected(shape.error());
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
