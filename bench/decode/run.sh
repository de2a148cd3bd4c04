#!/bin/sh
# Decoding benchmark: one hour of speech-like audio (44.1 kHz stereo) as MP3, AAC in M4A and FLAC,
# decoded by decodeFile and by the ffmpeg program in the same run (medians of several runs each),
# then the peak memory of one decodeFile as a whole process.
#   bench/decode/run.sh [build folder] [runs]
# Needs espeak-ng, ffmpeg and GNU time. The inputs are made once, by bench/speech_hour.sh.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-media}
runs=${2:-5}
out=$(sh "$root/bench/speech_hour.sh")

ninja -C "$build" -j2 bench_decode >/dev/null
bench="$build/bench/decode/bench_decode"
"$bench" --runs "$runs" "$out/speech.mp3" "$out/speech.m4a" "$out/speech.flac"
for f in speech.mp3 speech.m4a speech.flac; do
    peak=$(/usr/bin/time -f "%M" "$bench" --once "$out/$f" 2>&1 >/dev/null | tail -1)
    echo "$f: peak memory of one decodeFile process $((peak / 1024)) MiB (output $((3600 * 32000 / 1048576)) MiB)"
done
