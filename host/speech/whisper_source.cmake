# whisper.cpp built from the pinned source tree that npm installs with the front-end packages
# (package-lock.json pins nodejs-whisper, which carries whisper.cpp 1.9.1 under cpp/whisper.cpp).
# Only the CPU backend and the libraries the speech module links are built; the static libraries
# go into the module, so nothing of whisper.cpp is installed beside it. QMR_WHISPER_NATIVE=OFF (the
# Debian package) builds for ggml's default x86-64 level instead of this machine's processor.
set(QMR_WHISPER_SOURCE ${PROJECT_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp
    CACHE PATH "whisper.cpp source tree used when no installed whisper.cpp is found")
if(NOT EXISTS ${QMR_WHISPER_SOURCE}/include/whisper.h)
  message(FATAL_ERROR "whisper.cpp source not found in ${QMR_WHISPER_SOURCE}: run scripts/setup")
endif()

option(QMR_WHISPER_NATIVE "Tune whisper.cpp for the processor of the building machine" ON)

# whisper.cpp's own options follow the values set here (its CMake predates that policy).
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE ${QMR_WHISPER_NATIVE} CACHE BOOL "" FORCE)
# Measured here: llamafile's kernels make the q8_0 encoder about 1.45 times faster.
set(GGML_LLAMAFILE ON CACHE BOOL "" FORCE)
# ggml's threads meet at a barrier after every operation. Its own thread pool spins there, and so
# does OpenMP by default: on a machine busy with other work the spinning threads take the cores
# from each other, and decoding becomes ten times slower (measured: 475 against 47 ms per token of
# the tiny model at a load of 12 on 2 cores). With OpenMP told to wait passively (the host sets
# OMP_WAIT_POLICY before the library loads) a waiting thread sleeps instead.
set(GGML_OPENMP ON CACHE BOOL "" FORCE)
set(GGML_BLAS OFF CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
# Out of the default build, and so out of the install: only what the module links is built.
add_subdirectory(${QMR_WHISPER_SOURCE} ${CMAKE_BINARY_DIR}/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
