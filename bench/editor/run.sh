#!/bin/sh
# The transcript editor on 5,000 and 500 segments over three hours of audio, in the real app.
#   bench/editor/run.sh
# Needs ffmpeg; the three hours of quiet audio are made once by bench/quiet_hours.sh. Figures are printed and kept in
# bench/.out/editor/results.json.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
out=$root/bench/.out/editor
mkdir -p "$out"
audio=$(sh "$root/bench/quiet_hours.sh")

ninja -C "$build" -j2 quillmere >/dev/null
cd "$root"
QMR_APP="$build/quillmere" QMR_BENCH_AUDIO="$audio" QMR_BENCH_RESULTS="$out/results.json" \
    npx --no-install vitest bench --run --config bench/editor/vitest.config.ts
