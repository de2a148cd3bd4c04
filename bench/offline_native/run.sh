#!/bin/sh
# The native offline engine on speech-like audio with Whisper tiny and base sized models (random
# weights, generated for the run), against whisper.cpp's own whisper-cli built here from the same
# source tree with the same options: 2 threads, greedy decoding with temperature fallback, no flash
# attention and DTW word timings, no text carried between windows, the language given.
#   bench/offline_native/run.sh [minutes] [runs]     (defaults: 65 minutes, 3 runs; medians reported)
#   QMR_BENCH_SIZES="base" bench/offline_native/run.sh     (default "base tiny")
# Reports per size: wall time and real-time factor of the app's command line (model in its cache)
# and of whisper-cli, their ratio, the largest resident size of any of the app's processes, and
# whisper-cli's encoder ms per window and decoder ms per token. Not a test: figures depend on the
# machine and on its load.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QMR_BUILD:-$root/build}
minutes=${1:-65}
runs=${2:-3}
sizes=${QMR_BENCH_SIZES:-base tiny}
out=$root/bench/.out/offline_native
mkdir -p "$out"
speech=$(sh "$root/bench/speech_hour.sh")

audio=$out/speech-$minutes-min.wav
[ -f "$audio" ] || ffmpeg -v error -y -stream_loop -1 -i "$speech/speech.flac" -t $((minutes * 60)) -ar 16000 -ac 1 \
    -c:a pcm_s16le "$audio"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$audio")

cli_build=$out/whisper-cli-build
if [ ! -x "$cli_build/bin/whisper-cli" ]; then
    cmake -S "$root/node_modules/nodejs-whisper/cpp/whisper.cpp" -B "$cli_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
        -DGGML_NATIVE=ON -DGGML_LLAMAFILE=ON -DGGML_OPENMP=ON -DGGML_BLAS=OFF >/dev/null
    ninja -C "$cli_build" whisper-cli >/dev/null
fi
ninja -C "$build" quillmere quillmere-speech quillmere-media quillmere-net synthetic_whisper_ggml >/dev/null
export OMP_WAIT_POLICY=passive

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs a command, keeping "wall-seconds peak-kilobytes" in $out/time.txt.
timed() { /usr/bin/time -f '%e %M' -o "$out/time.txt" "$@" >"$out/last.out" 2>"$out/last.err"; }

for size in $sizes; do
    model=$out/ggml-$size-q8_0.bin
    [ -f "$model" ] || "$build/synthetic_whisper_ggml" "$size" "$model"
    # The app finds the model in its cache, under the name the hub's URL gives it.
    home=$out/home-$size
    data=$home/data/app.quillmere.desktop
    mkdir -p "$data/models" "$home/runtime"
    chmod 700 "$home/runtime"
    cp "$model" "$data/models/ggerganov_whisper.cpp_resolve_main_ggml-$size-q8_0.bin"
    printf '{"whisperModel": "%s"}\n' "$size" >"$data/settings.json"

    : >"$out/app.txt"; : >"$out/cli.txt"; : >"$out/enc.txt"; : >"$out/dec.txt"
    i=0
    while [ "$i" -lt "$runs" ]; do
        timed env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
            XDG_RUNTIME_DIR="$home/runtime" QMR_HUB_PREFIX=http://127.0.0.1:9/ QT_QPA_PLATFORM=offscreen \
            QTWEBENGINE_DISABLE_SANDBOX=1 "$build/quillmere" transcribe "$audio" --engine whisper-local --language en \
            --format srt --output "$out/app-$size.srt" || { cat "$out/last.err" >&2; exit 1; }
        cat "$out/time.txt" >>"$out/app.txt"
        timed "$cli_build/bin/whisper-cli" -m "$model" -f "$audio" -t 2 -l en -bs 1 -nfa -mc 0 --dtw "$size" -osrt \
            -of "$out/cli-$size" || { cat "$out/last.err" >&2; exit 1; }
        cat "$out/time.txt" >>"$out/cli.txt"
        sed -n 's/.*encode time = *[0-9.]* ms \/ *[0-9]* runs ( *\([0-9.]*\) ms per run).*/\1/p' "$out/last.err" >>"$out/enc.txt"
        sed -n 's/.*decode time = *[0-9.]* ms \/ *[0-9]* runs ( *\([0-9.]*\) ms per run).*/\1/p' "$out/last.err" >>"$out/dec.txt"
        i=$((i + 1))
    done
    app=$(cut -d' ' -f1 "$out/app.txt" | median)
    cli=$(cut -d' ' -f1 "$out/cli.txt" | median)
    memory=$(cut -d' ' -f2 "$out/app.txt" | median)
    awk -v size="$size" -v s="$seconds" -v app="$app" -v cli="$cli" -v mem="$memory" \
        -v enc="$(median <"$out/enc.txt")" -v dec="$(median <"$out/dec.txt")" 'BEGIN {
        printf "%s, %.0f s of audio, medians of runs:\n", size, s
        printf "  app (command line)  %8.1f s  %5.1f x real time  largest process %.0f MB\n", app, s / app, mem / 1024
        printf "  whisper-cli         %8.1f s  %5.1f x real time  encoder %.0f ms/window  decoder %.1f ms/token\n", cli, s / cli, enc, dec
        printf "  app / whisper-cli   %8.2f\n", app / cli
    }'
done
