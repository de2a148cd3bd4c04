#!/bin/sh
# Builds and runs the network benchmark: upload and model download through the host's commands,
# side by side with the curl program against the same loopback server.
#   bench/net/run.sh [--upload-mb N] [--download-mb N] [--runs N]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-net"
cmake -S "$root" -B "$build" -G Ninja -DQMR_BUILD_APP=OFF -DQMR_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j2 bench_net >/dev/null
exec "$build/bench/net/bench_net" "$@"
