#!/bin/sh
# Fuzzes the built-in decoding stage for a bounded time on one core.
#   host/media/fuzz/run.sh [build folder] [seconds]
# Seeds are tiny files of every promised container, generated with the ffmpeg program; the corpus
# grows in host/media/fuzz/corpus (not kept in git) and findings land in the current folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-fuzz}
seconds=${2:-600}
corpus="$here/corpus"
seeds="$here/corpus/seeds"
mkdir -p "$seeds"

# hint index (see decode_fuzzer.cpp), file name, encoding options
make_seed() {
    index=$1; name=$2; shift 2
    ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=0.05:sample_rate=8000" "$@" "/tmp/qmr-seed-$name"
    { printf "\\$(printf '%03o' "$index")"; cat "/tmp/qmr-seed-$name"; } > "$seeds/$name"
    rm -f "/tmp/qmr-seed-$name"
}
if [ -z "$(ls -A "$seeds")" ]; then
    make_seed 1 tone.mp3 -c:a libmp3lame
    make_seed 2 tone.m4a -c:a aac
    make_seed 4 tone.mov -ac 2 -c:a alac
    make_seed 5 tone.aac -c:a aac -f adts
    make_seed 6 pcm.wav -c:a pcm_s16le
    make_seed 6 adpcm.wav -c:a adpcm_ms
    make_seed 7 tone.flac -c:a flac
    make_seed 8 tone.ogg -c:a libvorbis
    make_seed 9 tone.aiff -c:a pcm_s24be
    make_seed 10 tone.caf -c:a alac
    make_seed 11 tone.mkv -c:a flac
    make_seed 12 tone.webm -c:a libopus -ar 48000
    make_seed 0 float.wav -ac 2 -c:a pcm_f32le
fi

exec "$build/host/media/fuzz/decode_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 "$corpus" "$seeds"
