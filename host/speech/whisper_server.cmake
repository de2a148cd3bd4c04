# whisper.cpp's own HTTP server (`whisper-server`), which the tests run as a real OpenAI-compatible
# transcription service for the own-server engine. It is made from the same pinned source tree and
# links the same whisper and ggml targets as the speech module, so only the server's own sources
# are compiled. A test tool: part of the default build with the tests, never of the package.
set(QMR_WHISPER_EXAMPLES ${QMR_WHISPER_SOURCE}/examples)
add_executable(whisper-server
  ${QMR_WHISPER_EXAMPLES}/server/server.cpp
  ${QMR_WHISPER_EXAMPLES}/common.cpp
  ${QMR_WHISPER_EXAMPLES}/common-whisper.cpp
)
target_include_directories(whisper-server SYSTEM PRIVATE ${QMR_WHISPER_EXAMPLES} ${QMR_WHISPER_EXAMPLES}/server)
target_link_libraries(whisper-server PRIVATE whisper Threads::Threads ${CMAKE_DL_LIBS})
# Upstream code, built as upstream builds it: its warnings are not ours to fix.
set_target_properties(whisper-server PROPERTIES CXX_STANDARD 17 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_options(whisper-server PRIVATE -w)
