#!/bin/sh
# Transcription benchmarks on one hour of speech-like audio (44.1 kHz stereo MP3) in the real app:
# (a) an unattended run through a local OpenAI-compatible server against the host's decode alone,
# (b) loadSamples against the host's decode alone. Medians of several runs each.
#   bench/transcription/run.sh [runs]     (default 3)
# Needs espeak-ng and ffmpeg; the input is made once, by bench/speech_hour.sh.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
runs=${1:-3}
out=$(sh "$root/bench/speech_hour.sh")

ninja -C "$build" -j2 quillmere bench_decode >/dev/null
cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_AUDIO="$out/speech.mp3" QMR_BENCH_DECODER="$build/bench/decode/bench_decode" \
    QMR_BENCH_RUNS="$runs" npx --no-install vitest bench --run --config bench/transcription/vitest.config.ts
