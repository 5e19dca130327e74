#!/usr/bin/env bash
# Runs every benchmark and prints its figures beside the peer tool's, measured in the same run.
# Builds what it needs; its test data goes to a scratch folder that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh bench
build=${BUILD:-build-test}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target audio_bench effects_bench scan_bench stats_bench list_bench visual_bench \
  pulse_bench soundcheck gip-music-player
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

echo "== audio: 10-minute files =="
# Pink noise with a tone over it: about as hard to code as music.
src="anoisesrc=color=pink:amplitude=0.25:sample_rate=44100:duration=600,aformat=channel_layouts=stereo"
ffmpeg -v error -f lavfi -i "$src" -c:a flac "$data/ten.flac"
ffmpeg -v error -f lavfi -i "$src" -c:a libmp3lame -b:a 192k "$data/ten.mp3"
"$build/bin/audio_bench" decode "$data/ten.flac" "$data/ten.mp3" || echo "(over the goal)"
"$build/bin/audio_bench" realtime "$data/ten.mp3" 30 || echo "(over the goal)"
"$build/bin/audio_bench" bare "$data/ten.flac" "$data/ten.mp3" || echo "(over the goal)"

echo "== sound effects =="
"$build/bin/effects_bench" || echo "(over the goal)"

echo "== music scan: 100,000 files in 5,000 folders =="
"$build/bin/scan_bench" "$data/tree" || echo "(over the goal)"

echo "== list window: 100,000 source files =="
"$build/bin/list_bench" "$data/list-tree" || echo "(over the goal)"

echo "== statistics =="
"$build/bin/stats_bench" "$build/bin/empty.db" "$data" || echo "(over the goal)"

echo "== visualizer: one frame of each display at 1920 x 1080 =="
"$build/bin/visual_bench" --benchmark_min_time=0.5 || echo "(over the goal)"

echo "== through a PulseAudio server, beside mpv and audacious =="
mkdir -p "$data/pulse"
bench/pulse_bench.sh "$build" "$data/pulse" || echo "(a sound figure over its goal, or not measured)"
