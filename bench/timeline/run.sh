#!/bin/sh
# The waveform timeline in the real app: opening 1 h and 20 h (peaks cached), frame times while
# playing and zooming, and what typing in a row costs the timeline.
#   bench/timeline/run.sh
# Needs ffmpeg; three hours of quiet audio are made once (shared with the editor benchmark). Figures
# are printed and kept in bench/.out/timeline/results.json.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
audio=$root/bench/.out/editor/three_hours.mp3
out=$root/bench/.out/timeline
mkdir -p "$out" "$(dirname "$audio")"
if [ ! -f "$audio" ]; then
    ffmpeg -v error -y -f lavfi -i "anoisesrc=color=pink:amplitude=0.002:seed=3:sample_rate=16000" -t 10800 -ac 1 \
        -c:a libmp3lame -b:a 16k "$audio"
fi

ninja -C "$build" -j2 quillmere >/dev/null
cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_AUDIO="$audio" QMR_BENCH_RESULTS="$out/results.json" \
    npx --no-install vitest bench --run --config bench/timeline/vitest.config.ts
