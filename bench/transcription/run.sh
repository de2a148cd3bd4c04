#!/bin/sh
# Transcription benchmarks on one hour of speech-like audio (44.1 kHz stereo MP3) in the real app:
# (a) an unattended run through a local OpenAI-compatible server against the host's decode alone,
# (b) loadSamples against the host's decode alone. Medians of several runs each.
#   bench/transcription/run.sh [runs]     (default 3)
# Needs espeak-ng and ffmpeg; the input is made once, in bench/.out/transcription.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
runs=${1:-3}
out=$root/bench/.out/transcription
mkdir -p "$out"

if [ ! -f "$out/hour.mp3" ]; then
    espeak-ng -s 160 -w "$out/phrase.wav" "The committee met on Tuesday to review the budget for the coming year. \
Several members asked whether the new library could open before the winter, and the chair promised a \
written answer within two weeks."
    # The phrase looped for an hour, with a faint noise floor so that pauses are not digital silence.
    ffmpeg -v error -y -stream_loop -1 -i "$out/phrase.wav" -f lavfi -i "anoisesrc=color=pink:amplitude=0.004:seed=3" \
        -filter_complex "[0:a]aresample=44100[s];[1:a]aresample=44100[n];[s][n]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0" \
        -t 3600 -ar 44100 -c:a libmp3lame -b:a 128k "$out/hour.mp3"
    rm -f "$out/phrase.wav"
fi

ninja -C "$build" -j2 quillmere bench_decode >/dev/null
cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_AUDIO="$out/hour.mp3" QMR_BENCH_DECODER="$build/bench/decode/bench_decode" \
    QMR_BENCH_RUNS="$runs" npx --no-install vitest bench --run --config bench/transcription/vitest.config.ts
