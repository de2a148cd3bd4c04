# whisper.cpp computes attention one way in both halves of the model: with flash attention, or
# without. Word timings (DTW) read the decoder's plain attention, and flash attention makes the
# decoder twice as slow on the processor; but it makes the encoder, whose attention DTW does not
# read, about a fifth faster (base q8_0, 2 threads, idle: 1.10 against 1.35 s a 30-s window; the
# text is the same). So whisper.cpp's library is built from a copy of its source whose encoder
# always uses flash attention, over its 1500 positions exactly: upstream lets the encoder's keys run
# on to a padded 1536, whose zero rows, unmasked, take a share of every softmax.
set(QMR_WHISPER_ENCODER_SOURCE ${QMR_WHISPER_SOURCE}/src/whisper.cpp)
set(QMR_WHISPER_ENCODER_COPY ${CMAKE_BINARY_DIR}/whisper-encoder/whisper.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QMR_WHISPER_ENCODER_SOURCE})

file(READ ${QMR_WHISPER_ENCODER_SOURCE} text)

# Replaces `old` in `text` exactly `count` times, or stops: another version of the source needs
# these lines read again.
function(qmr_replace_in_source old new count)
  string(LENGTH "${old}" old_length)
  string(REPLACE "${old}" "" without "${text}")
  string(LENGTH "${text}" before)
  string(LENGTH "${without}" after)
  math(EXPR found "(${before} - ${after}) / ${old_length}")
  if(NOT found EQUAL count)
    message(FATAL_ERROR "whisper.cpp's encoder attention: expected ${count} of \"${old}\" in "
                        "${QMR_WHISPER_ENCODER_SOURCE}, found ${found}")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

qmr_replace_in_source(
  "            if (wctx.params.flash_attn) {\n                ggml_build_forward_expand(gf, ggml_cpy(ctx0, Kcur, ggml_view_1d(ctx0, kv_pad.k"
  "            if (true) { // the encoder: flash attention whatever the decoder uses\n                ggml_build_forward_expand(gf, ggml_cpy(ctx0, Kcur, ggml_view_1d(ctx0, kv_pad.k"
  1)
qmr_replace_in_source("n_state_head, n_ctx_pad, n_head," "n_state_head, n_ctx, n_head," 2)

# Written again only when it changes, so that a new configure does not rebuild the library.
file(WRITE ${QMR_WHISPER_ENCODER_COPY}.new "${text}")
file(COPY_FILE ${QMR_WHISPER_ENCODER_COPY}.new ${QMR_WHISPER_ENCODER_COPY} ONLY_IF_DIFFERENT)

get_target_property(QMR_WHISPER_SOURCES whisper SOURCES)
list(TRANSFORM QMR_WHISPER_SOURCES REPLACE "^whisper\\.cpp$" ${QMR_WHISPER_ENCODER_COPY})
set_target_properties(whisper PROPERTIES SOURCES "${QMR_WHISPER_SOURCES}")
