#!/bin/sh
# Many files at once through the real app's command line, against a local OpenAI-compatible server:
# throughput with 1, 2, 4 and 8 jobs at once (16 files of 5 minutes, each answered after 3 s, the
# server working on up to 8 at once); one 2-hour file with 1, 4 and 8 requests per file; and the
# upload bytes and wall time of a 1-hour job as WAV and as FLAC through a link held to 4 MB/s.
#   bench/scale/run.sh [runs]     (default 1)
# Needs espeak-ng and ffmpeg; the hour of speech is made once, by bench/speech_hour.sh.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
runs=${1:-1}
speech=$(sh "$root/bench/speech_hour.sh")
inputs=$root/bench/.out/scale
mkdir -p "$inputs"
# 16 kHz mono WAV, so that reading the audio costs next to nothing beside the service's time.
[ -f "$inputs/five.wav" ] || ffmpeg -v error -y -i "$speech/speech.flac" -t 300 -ar 16000 -ac 1 "$inputs/five.wav"
[ -f "$inputs/hour.wav" ] || ffmpeg -v error -y -i "$speech/speech.flac" -ar 16000 -ac 1 "$inputs/hour.wav"
[ -f "$inputs/two_hours.wav" ] || ffmpeg -v error -y -stream_loop 1 -i "$inputs/hour.wav" -t 7200 "$inputs/two_hours.wav"

ninja -C "$build" -j2 quillmere >/dev/null
cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_INPUTS="$inputs" QMR_BENCH_RUNS="$runs" \
    npx --no-install vitest bench --run --config bench/scale/vitest.config.ts
