#!/bin/sh
# The upload encoder's FLAC against the reference encoders on one hour of speech (16 kHz mono, as
# uploads are): bytes as a share of the WAV, and the time our encoder takes for the hour.
#   bench/flac/run.sh [runs]     (default 5)
# Needs espeak-ng and ffmpeg; the `flac` tool, when installed, is measured beside them.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
speech=$(sh "$root/bench/speech_hour.sh")
inputs=$root/bench/.out/flac
mkdir -p "$inputs"
[ -f "$inputs/hour.wav" ] || ffmpeg -v error -y -i "$speech/speech.flac" -ar 16000 -ac 1 -c:a pcm_s16le "$inputs/hour.wav"
cd "$root"
QMR_BENCH_INPUTS="$inputs" QMR_BENCH_RUNS="${1:-5}" npx --no-install vitest bench --run --config bench/flac/vitest.config.ts
