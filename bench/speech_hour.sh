#!/bin/sh
# Makes one hour of speech-like audio (44.1 kHz stereo) as MP3, AAC in M4A and FLAC, once, and
# prints the folder that holds them. The benchmarks of decoding and transcription share these inputs.
# Needs espeak-ng and ffmpeg.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/bench/.out/speech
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
        -t 3600 -ar 44100 -c:a pcm_s16le "$out/hour.wav" >&2
    ffmpeg -v error -y -i "$out/hour.wav" -c:a libmp3lame -b:a 128k "$out/speech.mp3" >&2
    ffmpeg -v error -y -i "$out/hour.wav" -c:a aac -b:a 128k "$out/speech.m4a" >&2
    ffmpeg -v error -y -i "$out/hour.wav" -c:a flac "$out/speech.flac" >&2
    rm -f "$out/hour.wav" "$out/phrase.wav"
fi
echo "$out"
