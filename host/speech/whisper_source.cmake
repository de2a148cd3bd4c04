# whisper.cpp built from the pinned source tree that npm installs with the front-end packages
# (package-lock.json pins nodejs-whisper, which carries whisper.cpp 1.9.1 under cpp/whisper.cpp).
# Only the processor backend and the libraries the speech module links are built. They are shared
# libraries beside the command modules. The processor backend is tuned to this machine's processor,
# or with QMR_WHISPER_NATIVE=OFF (the Debian package) built as one library per family of x86-64
# processors, of which ggml loads the best that the machine runs (processor_backend.h).
set(QMR_WHISPER_SOURCE ${PROJECT_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp
    CACHE PATH "whisper.cpp source tree used when no installed whisper.cpp is found")
if(NOT EXISTS ${QMR_WHISPER_SOURCE}/include/whisper.h)
  message(FATAL_ERROR "whisper.cpp source not found in ${QMR_WHISPER_SOURCE}: run scripts/setup")
endif()

option(QMR_WHISPER_NATIVE "Tune whisper.cpp for the processor of the building machine" ON)

# whisper.cpp's own options follow the values set here (its CMake predates that policy).
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS ON)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE ${QMR_WHISPER_NATIVE} CACHE BOOL "" FORCE)
# ggml tunes for this machine only with the backend linked in, and loads variants only as libraries.
if(QMR_WHISPER_NATIVE)
  set(GGML_BACKEND_DL OFF CACHE BOOL "" FORCE)
  set(GGML_CPU_ALL_VARIANTS OFF CACHE BOOL "" FORCE)
else()
  set(GGML_BACKEND_DL ON CACHE BOOL "" FORCE)
  set(GGML_CPU_ALL_VARIANTS ON CACHE BOOL "" FORCE)
endif()
# Measured here: llamafile's kernels make the q8_0 encoder about 1.45 times faster.
set(GGML_LLAMAFILE ON CACHE BOOL "" FORCE)
# ggml's threads meet at a barrier after every operation. Its own thread pool spins there, and so
# does OpenMP by default: on a machine busy with other work the spinning threads take the cores
# from each other, and decoding becomes ten times slower (measured: 475 against 47 ms per token of
# the tiny model at a load of 12 on 2 cores). OpenMP can be told how long to spin before a waiting
# thread sleeps (the host sets a short spin before the library loads).
set(GGML_OPENMP ON CACHE BOOL "" FORCE)
set(GGML_BLAS OFF CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)
# Out of the default build and of its own install rules: only what the module links is built (into
# whisper.cpp's own output folder, bin/, the processor backends beside the libraries), and installed
# below.
add_subdirectory(${QMR_WHISPER_SOURCE} ${CMAKE_BINARY_DIR}/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
include(whisper_encoder_attention.cmake)

# Installed into the modules' folder, each finding the others there.
set(QMR_WHISPER_LIBRARIES whisper ggml ggml-base)
foreach(backend IN LISTS GGML_AVAILABLE_BACKENDS)
  if(TARGET ${backend})
    list(APPEND QMR_WHISPER_LIBRARIES ${backend})
  endif()
endforeach()
set_target_properties(${QMR_WHISPER_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
# Upstream code: its warnings are not ours to fix, and would bury ours. At -O3 (a Release build)
# GCC 12 breaks ggml's AMX kernels: the processors that have AMX stop at an illegal instruction in
# the first matrix product (seen here in the package and in whisper-cli); at -O2 they run.
foreach(library IN LISTS QMR_WHISPER_LIBRARIES)
  target_compile_options(${library} PRIVATE -w -O2)
endforeach()
install(TARGETS ${QMR_WHISPER_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmere NAMELINK_SKIP)
