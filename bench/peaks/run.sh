#!/bin/sh
# The waveform's peaks on the host: cost on top of decoding an hour (MP3 and FLAC), and opening the
# cached peaks of 1 h and 20 h.
#   bench/peaks/run.sh [build folder] [runs]
# The inputs are made once, by bench/speech_hour.sh (needs espeak-ng and ffmpeg).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
out=$(sh "$root/bench/speech_hour.sh")

ninja -C "$build" -j2 bench_peaks >/dev/null
for f in speech.mp3 speech.flac; do
    "$build/bench/peaks/bench_peaks" --runs "$runs" "$out/$f"
done
