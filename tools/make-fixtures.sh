#!/usr/bin/env bash
# Makes the tiny audio files the tests decode: one second of a 1 kHz sine at half scale (the sine source makes 1/8 of full scale) in every
# type the player plays (the Layer I file is written by hand, FFmpeg cannot encode it).
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/fixtures
mkdir -p "$out"
tone() { ffmpeg -v error -y -f lavfi -i "sine=frequency=1000:sample_rate=$1:duration=1" -af "volume=4" -ac "$2" "${@:3}"; }

tone 22050 1 "$out/tone.wav"
tone 11025 1 "$out/tone.aiff"
tone 22050 1 -c:a flac "$out/tone.flac"
tone 44100 2 -c:a libmp3lame -b:a 64k "$out/tone.mp3"
tone 44100 2 -c:a mp2 -b:a 96k "$out/tone.mp2"
tone 44100 2 -c:a libvorbis -q:a 0 "$out/tone.ogg"
tone 48000 2 -c:a libopus -b:a 32k "$out/tone-opus.ogg"
tone 44100 2 -c:a wmav2 -b:a 64k "$out/tone.wma"
tone 48000 2 -c:a libopus -b:a 32k "$out/tone.webm"
tone 44100 2 -c:a libvorbis -q:a 0 -f webm "$out/tone-vorbis.webm"
python3 tools/make_mp1.py "$out/tone.mp1" 1
# A longer track for the tests that play across seeks and block edges: 3 s.
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=3" -af "volume=4" -ac 1 -c:a flac "$out/long.flac"

# For seek tests: a signal that never repeats (two sweeps, a third on the right), so a landing off
# by a sample shows. 1.5 s in each type whose seeking differs.
sweep="aevalsrc=exprs='0.45*sin(2*PI*(200*t+600*t*t))+0.2*sin(2*PI*(1500*t-300*t*t))|0.5*sin(2*PI*(300*t+400*t*t))':duration=1.5:sample_rate=44100"
sweep() { ffmpeg -v error -y -f lavfi -i "$sweep" "$@"; }
sweep -ac 1 -ar 11025 "$out/sweep.wav"
sweep -ac 1 -ar 16000 -c:a flac "$out/sweep.flac"
sweep -c:a libmp3lame -b:a 64k "$out/sweep.mp3"
sweep -c:a mp2 -b:a 96k "$out/sweep.mp2"
sweep -c:a libvorbis -q:a 0 "$out/sweep.ogg"
sweep -ar 48000 -c:a libopus -b:a 32k "$out/sweep-opus.ogg"
sweep -c:a wmav2 -b:a 64k "$out/sweep.wma"
sweep -ar 48000 -c:a libopus -b:a 32k "$out/sweep.webm"
# Clicks make Vorbis switch between its two block sizes.
ffmpeg -v error -y -f lavfi -i "aevalsrc=exprs='0.3*sin(2*PI*(200*t+600*t*t))+0.6*lt(mod(t\,0.137)\,0.002)*(random(0)-0.5)':duration=1.5:sample_rate=44100" \
  -ac 2 -c:a libvorbis -q:a 3 -f webm "$out/clicks-vorbis.webm"

# Files whose format changes part-way, each two halves of 0.5 s joined end to end: a 1 kHz part,
# then a part with another tone, rate or channel count.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
half() { ffmpeg -v error -y -f lavfi -i "sine=frequency=$1:sample_rate=$2:duration=0.5" -af "volume=4" -ac "$3" "${@:4}"; }
half 1000 44100 2 -c:a libmp3lame -b:a 64k "$tmp/stereo.mp3"
python3 tools/make_mp1.py "$tmp/layer1.mp1" 0.5
cat "$tmp/stereo.mp3" "$tmp/layer1.mp1" >"$out/joined-layer1.mp3"       # Layer III, then Layer I at 48 kHz mono
half 1500 44100 1 -c:a libmp3lame -b:a 64k "$tmp/mono.mp3"
cat "$tmp/stereo.mp3" "$tmp/mono.mp3" >"$out/stereo-then-mono.mp3"
half 1000 22050 1 -c:a libmp3lame -b:a 32k "$tmp/mono22.mp3"
half 1500 44100 2 -c:a libmp3lame -b:a 64k "$tmp/stereo44.mp3"
cat "$tmp/mono22.mp3" "$tmp/stereo44.mp3" >"$out/mono22-then-stereo44.mp3"
half 1000 44100 2 -c:a libvorbis -q:a 0 "$tmp/first.ogg"
half 1500 22050 1 -c:a libvorbis -q:a 0 "$tmp/second.ogg"
cat "$tmp/first.ogg" "$tmp/second.ogg" >"$out/chained.ogg"            # two Ogg streams, one after the other
ls -l "$out"
