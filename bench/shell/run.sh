#!/bin/sh
# Builds the app and the bare web view in build-bench, then runs the shell's two benchmarks:
# start-up to the main window against a bare web view, and raw bytes from host to page.
#   bench/shell/run.sh [--runs N]     (N start-up pairs, default 9)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
runs=9
if [ "${1:-}" = "--runs" ]; then runs=$2; fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DQMR_BUILD_TESTS=OFF; } >"$log" 2>&1 ||
   ! ninja -C "$build" -j2 quillmere bench_bare_webview >>"$log" 2>&1; then
  cat "$log"
  exit 1
fi

cd "$root"
node bench/shell/startup.mjs --app "$build/quillmere" --bare "$build/bench/shell/bench_bare_webview" --runs "$runs"
QMR_APP="$build/quillmere" npx --no-install vitest bench --run --config bench/shell/vitest.config.ts
