#!/bin/sh
# The waveform timeline in the real app: opening 1 h and 20 h (peaks cached), frame times while
# playing and zooming, and what typing in a row costs the timeline.
#   bench/timeline/run.sh
# Needs ffmpeg; three hours of quiet audio are made once by bench/quiet_hours.sh. Figures
# are printed and kept in bench/.out/timeline/results.json.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
audio=$(sh "$root/bench/quiet_hours.sh")
out=$root/bench/.out/timeline
mkdir -p "$out"

ninja -C "$build" -j2 quillmere >/dev/null
cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_AUDIO="$audio" QMR_BENCH_RESULTS="$out/results.json" \
    npx --no-install vitest bench --run --config bench/timeline/vitest.config.ts
