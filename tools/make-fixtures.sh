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
ls -l "$out"
