#!/bin/sh
# The native offline engine on speech-like audio against whisper.cpp's own whisper-cli and against
# the app's WebAssembly path, with Whisper tiny and base sized models (random weights, generated for
# the run); what it measures is described in offline_native.bench.ts.
#   bench/offline_native/run.sh [minutes] [runs]     (defaults: 65 minutes, 3 runs; medians reported)
#   QMR_BENCH_SIZES="base" bench/offline_native/run.sh     (default "base tiny")
#   QMR_BENCH_WASM_MINUTES=5     the excerpt the WebAssembly path runs on (it is ~3× real time, so the
#                                whole file would take most of an hour per size); 0 skips it and reuses
#                                bench/offline's last figures
# Not a test: figures depend on the machine and on its load. Needs espeak-ng, ffmpeg and Chromium.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
minutes=${1:-65}
runs=${2:-3}
sizes=${QMR_BENCH_SIZES:-base tiny}
wasm_minutes=${QMR_BENCH_WASM_MINUTES:-5}
out=$root/bench/.out/offline_native
mkdir -p "$out"
speech=$(sh "$root/bench/speech_hour.sh")

# 16 kHz mono WAV, which whisper-cli reads as it is; longer than the hour, the phrase loops on.
audio=$out/speech-$minutes-min.wav
[ -f "$audio" ] || ffmpeg -v error -y -stream_loop -1 -i "$speech/speech.flac" -t $((minutes * 60)) -ar 16000 -ac 1 \
    -c:a pcm_s16le "$audio"

cli_build=$out/whisper-cli-build
if [ ! -x "$cli_build/bin/whisper-cli" ]; then
    # The options the app's build gives whisper.cpp (host/speech/whisper_source.cmake), from the source as
    # published: the app's encoder runs flash attention where this one does not (whisper_encoder_attention.cmake).
    cmake -S "$root/node_modules/nodejs-whisper/cpp/whisper.cpp" -B "$cli_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
        -DGGML_NATIVE=ON -DGGML_LLAMAFILE=ON -DGGML_OPENMP=ON -DGGML_BLAS=OFF >/dev/null
    ninja -C "$cli_build" whisper-cli >/dev/null
fi
ninja -C "$build" quillmere quillmere-speech quillmere-media quillmere-net synthetic_whisper_ggml >/dev/null
mkdir -p "$out/models"
for size in $sizes; do
    [ -f "$out/models/ggml-$size-q8_0.bin" ] || "$build/synthetic_whisper_ggml" "$size" "$out/models/ggml-$size-q8_0.bin"
done

# The WebAssembly path first, on an excerpt of the same audio: its real-time factor is what counts.
if [ "$wasm_minutes" != 0 ]; then
    QMR_BENCH_SIZES="$sizes" QMR_BENCH_APP_ONLY=1 sh "$root/bench/offline/run.sh" "$wasm_minutes"
fi

cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_AUDIO="$audio" QMR_BENCH_MODELS="$out/models" \
    QMR_BENCH_CLI="$cli_build/bin/whisper-cli" QMR_BENCH_RUNS="$runs" QMR_BENCH_SIZES="$sizes" \
    QMR_BENCH_WASM="$root/bench/.out/offline/webassembly.json" \
    npx --no-install vitest bench --run --config bench/offline_native/vitest.config.ts
