#!/bin/sh
# Decoding benchmark: one hour of speech-like audio (44.1 kHz stereo) as MP3, AAC in M4A and FLAC,
# decoded by decodeFile and by the ffmpeg program in the same run (medians of several runs each),
# then the peak memory of one decodeFile as a whole process.
#   bench/decode/run.sh [build folder] [runs]
# Needs espeak-ng, ffmpeg and GNU time. The inputs are made once, in bench/.out/decode.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-media}
runs=${2:-5}
out=$root/bench/.out/decode
mkdir -p "$out"

if [ ! -f "$out/speech.flac" ]; then
    espeak-ng -s 165 -w "$out/phrase.wav" "The committee met on Tuesday to review the budget for the coming year. \
Several members asked whether the new library could open before the winter, and the chair promised a \
written answer within two weeks. After a short break the discussion turned to the bus timetable, \
which many residents find confusing, especially on Sunday mornings."
    # Loop the phrase for an hour; the right channel lags a little and a faint noise floor keeps
    # the pauses from being digital silence, as in a real recording.
    ffmpeg -v error -y -stream_loop -1 -i "$out/phrase.wav" -f lavfi -i "anoisesrc=color=pink:amplitude=0.004:seed=7" \
        -filter_complex "[0:a]aresample=44100,asplit[l][r];[r]adelay=7[rd];[l][rd]join=inputs=2:channel_layout=stereo[st];[1:a]aresample=44100,pan=stereo|c0=c0|c1=c0[n];[st][n]amix=inputs=2:normalize=0" \
        -t 3600 -ar 44100 -c:a pcm_s16le "$out/hour.wav"
    ffmpeg -v error -y -i "$out/hour.wav" -c:a libmp3lame -b:a 128k "$out/speech.mp3"
    ffmpeg -v error -y -i "$out/hour.wav" -c:a aac -b:a 128k "$out/speech.m4a"
    ffmpeg -v error -y -i "$out/hour.wav" -c:a flac "$out/speech.flac"
    rm -f "$out/hour.wav"
fi

ninja -C "$build" -j2 bench_decode >/dev/null
bench="$build/bench/decode/bench_decode"
"$bench" --runs "$runs" "$out/speech.mp3" "$out/speech.m4a" "$out/speech.flac"
for f in speech.mp3 speech.m4a speech.flac; do
    peak=$(/usr/bin/time -f "%M" "$bench" --once "$out/$f" 2>&1 >/dev/null | tail -1)
    echo "$f: peak memory of one decodeFile process $((peak / 1024)) MiB (output $((3600 * 32000 / 1048576)) MiB)"
done
