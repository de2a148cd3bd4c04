#!/bin/sh
# Makes three hours of quiet audio (a faint pink noise floor, as in a real recording; 16 kHz mono
# MP3) once, and prints its path. The editor's and the timeline's benchmarks play it beside long
# transcripts: the player only has to play it. Needs ffmpeg.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
audio=$root/bench/.out/editor/three_hours.mp3
mkdir -p "$(dirname "$audio")"
if [ ! -f "$audio" ]; then
    ffmpeg -v error -y -f lavfi -i "anoisesrc=color=pink:amplitude=0.002:seed=3:sample_rate=16000" -t 10800 -ac 1 \
        -c:a libmp3lame -b:a 16k "$audio" >&2
fi
echo "$audio"
