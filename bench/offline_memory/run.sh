#!/bin/sh
# Peak memory of all the app's processes on long offline jobs: 10 seconds, 1 hour and 20 hours of
# audio (5 minutes of speech, then a quiet noise floor), with a Whisper base sized model (random
# weights), against the app idle; what it measures is described in offline_memory.bench.ts.
#   bench/offline_memory/run.sh                 the build in build/
#   QMR_APP_BEFORE=/path/to/quillmere bench/offline_memory/run.sh    also an earlier build, side by side
# Not a test: figures depend on the machine. Needs espeak-ng and ffmpeg.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
out=$root/bench/.out/offline_memory
mkdir -p "$out"
speech=$(sh "$root/bench/speech_hour.sh")

# 16 kHz mono MP3 at 24 kb/s: small on disk however long.
for hours in 1 20; do
    audio=$out/speech-then-quiet-${hours}h.mp3
    [ -f "$audio" ] || ffmpeg -v error -y -t 300 -i "$speech/speech.flac" \
        -f lavfi -t $((hours * 3600 - 300)) -i "anoisesrc=color=pink:amplitude=0.002:seed=5:sample_rate=16000" \
        -filter_complex "[0:a]aresample=16000,pan=mono|c0=c0[s];[1:a]anull[q];[s][q]concat=n=2:v=0:a=1" \
        -ar 16000 -ac 1 -c:a libmp3lame -b:a 24k "$audio"
done
[ -f "$out/ten-seconds.wav" ] || ffmpeg -v error -y -t 10 -i "$speech/speech.flac" -ar 16000 -ac 1 "$out/ten-seconds.wav"
ninja -C "$build" quillmere quillmere-speech quillmere-worker quillmere-media quillmere-net synthetic_whisper_ggml >/dev/null
[ -f "$out/ggml-base-q8_0.bin" ] || "$build/synthetic_whisper_ggml" base "$out/ggml-base-q8_0.bin"

cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_FOLDER="$out" \
    npx --no-install vitest bench --run --config bench/offline_memory/vitest.config.ts
