#!/bin/sh
# The app's WebAssembly offline engine on speech-like audio, in the web UI in Debian's Chromium and
# in native ONNX Runtime, with Whisper tiny and base sized models generated for the run (see
# offline.bench.ts).
#   bench/offline/run.sh [minutes]      (default 60: the whole hour; fewer cut the audio for a quick look)
#   QMR_BENCH_SIZES="base" bench/offline/run.sh     (default "base tiny")
#   QMR_BENCH_APP_ONLY=1 bench/offline/run.sh 5     (the page alone, as bench/offline_native uses it)
# Needs espeak-ng, ffmpeg and Chromium; the hour is made once by bench/speech_hour.sh, the models
# once per format, the UI on every run.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
minutes=${1:-60}
speech=$(sh "$root/bench/speech_hour.sh")
out=$root/bench/.out/offline
mkdir -p "$out"

audio=$speech/speech.mp3
if [ "$minutes" != 60 ]; then
    audio=$out/speech-$minutes-min.mp3
    [ -f "$audio" ] || ffmpeg -v error -y -i "$speech/speech.mp3" -t $((minutes * 60)) -c copy "$audio"
fi

cd "$root"
npx --no-install vite build --logLevel error --emptyOutDir --outDir "$out/ui"
QMR_BENCH_UI="$out/ui" QMR_BENCH_AUDIO="$audio" QMR_BENCH_MODELS="$out/models" QMR_BENCH_WASM="$out/webassembly.json" \
    npx --no-install vitest bench --run --config bench/offline/vitest.config.ts
