#!/usr/bin/env bash
# Playback through a private PulseAudio server, the player beside mpv and audacious in the same run:
# dropouts under a compile load, silence between songs, command latency, CPU, wake-ups, memory.
#   bench/pulse_bench.sh BUILD_DIR SCRATCH_DIR     (bench/run.sh calls it)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
build=$(realpath "$1")
data=$(realpath "$2")
bin=$build/bin
# Seconds of the music-like file; both the dropout count and the CPU share are taken over it.
music_seconds=60

source tools/pulse-session.sh
if ! pulse_session_start; then
  echo "(no PulseAudio server could start: the sound benchmarks did not run)"
  exit 1
fi
export SDL_AUDIODRIVER=pulseaudio

# Pink noise under a tone: like music, never silent, so every silence heard is a dropout.
music=$data/music.flac
ffmpeg -v error -y -filter_complex \
  "anoisesrc=color=pink:amplitude=0.2:duration=$music_seconds:sample_rate=44100[n];sine=frequency=440:duration=$music_seconds:sample_rate=44100[t];[n][t]amix=inputs=2,aformat=channel_layouts=stereo" \
  -c:a flac "$music"
mkdir -p "$data/tones"
for song in 1-low:440 2-middle:660 3-high:990; do
  ffmpeg -v error -y -f lavfi -i "sine=frequency=${song#*:}:duration=2:sample_rate=44100" -ac 2 "$data/tones/${song%:*}.wav"
done
ffmpeg -v error -y -f lavfi -i "sine=frequency=1000:duration=30:sample_rate=44100" -ac 2 "$data/tone1k.wav"

# A portable copy of the player on one music folder, its own home: start_player NAME FOLDER; sets $pid.
start_player() {
  local dir=$data/$1
  mkdir -p "$dir/program" "$dir/home/runtime"
  chmod 0700 "$dir/home/runtime"
  cp "$bin/gip-music-player" "$bin/empty.db" "$dir/program/"
  printf '[Settings]\r\nSourceDirectory=%s\r\nShuffle=OFF\r\nLastPlayed=0\r\n' "$2" >"$dir/program/settings.ini"
  env -u GIP_AUDIO_OUTPUT QT_QPA_PLATFORM=offscreen HOME="$dir/home" XDG_RUNTIME_DIR="$dir/home/runtime" \
    XDG_CONFIG_HOME="$dir/home/config" XDG_DATA_HOME="$dir/home/data" DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$dir/program/gip-music-player" >"$dir/player.log" 2>&1 &
  pid=$!
}
start_mpv() {
  mkdir -p "$data/mpv-home"
  # Its built-in scripts (on-screen controller, stats, console) are no part of playing sound.
  HOME=$data/mpv-home mpv --no-config --no-video --ao=pulse --really-quiet --load-scripts=no --osc=no \
    --ytdl=no --load-stats-overlay=no --load-osd-console=no --load-auto-profiles=no "$@" </dev/null >/dev/null 2>&1 &
  pid=$!
}
start_audacious() {
  mkdir -p "$data/audacious-home/runtime"
  chmod 0700 "$data/audacious-home/runtime"
  HOME=$data/audacious-home XDG_CONFIG_HOME=$data/audacious-home/config \
    XDG_RUNTIME_DIR=$data/audacious-home/runtime DBUS_SESSION_BUS_ADDRESS=disabled: \
    audacious -H "$@" </dev/null >/dev/null 2>&1 &
  pid=$!
}
stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
# The figure after key= on soundcheck's line of that kind.
figure() { grep "^$1 " | head -n 1 | sed -n "s/.* $2=\([^ ]*\).*/\1/p"; }

echo "== dropouts per minute, $music_seconds s of music while g++ -O2 runs on both cores =="
load_pids=()
for i in 1 2; do
  (while :; do g++ -O2 -std=c++20 -Isrc -Itools -c bench/pulse_bench.cpp -o "$data/load$i.o" 2>/dev/null; done) &
  load_pids+=($!)
done
declare -A per_minute
for who in player mpv; do
  pulse_record_start "$data/$who-load.raw"
  if [ $who = player ]; then
    mkdir -p "$data/music-only" && ln -sf "$music" "$data/music-only/music.flac"
    start_player player-load "$data/music-only"
  else
    start_mpv "$music"
  fi
  # The player's next song would start at the end: stop just before.
  sleep $((music_seconds - 1))
  stop
  pulse_record_stop
  "$bin/soundcheck" --one-song "$data/$who-load.raw" >"$data/$who-load.txt"
  dropouts=$(figure summary dropouts <"$data/$who-load.txt")
  heard_ms=$(figure segment length_ms <"$data/$who-load.txt")
  per_minute[$who]=$(awk -v d="${dropouts:-0}" -v ms="${heard_ms:-0}" 'BEGIN { printf "%.1f", (ms > 0 ? d * 60000 / ms : -1) }')
  printf '%-7s %s dropouts in %.1f s heard: %s per minute (%s ms of silence, longest %s ms)\n' "$who" \
    "$dropouts" "$(awk -v ms="${heard_ms:-0}" 'BEGIN { print ms / 1000 }')" "${per_minute[$who]}" \
    "$(figure summary dropout_ms <"$data/$who-load.txt")" "$(figure summary longest_dropout_ms <"$data/$who-load.txt")"
done
kill "${load_pids[@]}" 2>/dev/null || true
wait "${load_pids[@]}" 2>/dev/null || true
awk -v p="${per_minute[player]}" -v m="${per_minute[mpv]}" \
  'BEGIN { printf "player %s per minute vs mpv %s (goal 0, never more than mpv)%s\n", p, m, ((p > 0 || p > m) ? " (over the goal)" : "") }'

echo "== silence between songs: three 2 s tones in list order =="
for who in player mpv; do
  pulse_record_start "$data/$who-songs.raw"
  if [ $who = player ]; then start_player player-songs "$data/tones"; else start_mpv "$data"/tones/*.wav; fi
  sleep 7
  stop
  pulse_record_stop
  "$bin/soundcheck" "$data/$who-songs.raw" >"$data/$who-songs.txt"
  printf '%-7s gaps (ms): %s; songs heard: %s; dropouts: %s\n' "$who" \
    "$(grep '^gap ' "$data/$who-songs.txt" | sed 's/.*length_ms=//' | tr '\n' ' ')" \
    "$(grep '^segment ' "$data/$who-songs.txt" | sed 's/.*freq_hz=\([0-9]*\).*/\1 Hz/' | tr '\n' ' ')" \
    "$(figure summary dropouts <"$data/$who-songs.txt")"
done
longest=$(figure summary longest_gap_ms <"$data/player-songs.txt")
awk -v g="$longest" 'BEGIN { printf "player longest silence between songs %s ms (goal <= 20)%s\n", g, (g > 20 ? " (over the goal)" : "") }'

echo "== command latency of the audio library =="
"$bin/pulse_bench" latency "$data/tone1k.wav" || echo "(latency not measured)"

echo "== idle: the library initialised, nothing playing =="
"$bin/pulse_bench" idle 20 || echo "(over the goal)"

echo "== CPU, wake-ups and memory while playing the $music_seconds s file =="
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# One line per thread: name and context switches so far.
switches() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '/^Name:/ { $1 = ""; name = substr($0, 2) } /ctxt_switches/ { n += $2 }
      END { printf "%s\t%s\t%d\n", tid, name, n }' "$t/status" 2>/dev/null || true
  done
}
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
window=$((music_seconds - 10))
declare -A cpu_share
for who in player audacious mpv; do
  case $who in
    player) start_player player-cpu "$data/music-only" ;;
    audacious) start_audacious "$music" ;;
    mpv) start_mpv "$music" ;;
  esac
  sleep 3 # past start-up
  before=$(switches "$pid")
  c0=$(cpu_ticks "$pid")
  t0=$(date +%s.%N)
  sleep "$window"
  c1=$(cpu_ticks "$pid")
  t1=$(date +%s.%N)
  after=$(switches "$pid")
  hwm=$(status_kb "$pid" VmHWM)
  rss_file=$(status_kb "$pid" RssFile)
  rss_anon=$(status_kb "$pid" RssAnon)
  stop
  cpu_share[$who]=$(awk -v c=$((c1 - c0)) -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", 100 * c / hz / (b - a) }')
  printf '%-9s CPU %s%% of one core; peak RSS %d kB (shared libraries and other files %d kB, own memory %d kB)\n' \
    "$who" "${cpu_share[$who]}" "$hwm" "$rss_file" "$rss_anon"
  # Wake-ups per second of each thread, summed over threads of one name.
  join -t $'\t' <(sort <<<"$before") <(sort <<<"$after") |
    awk -F'\t' -v s="$window" '{ n[$2] += $5 - $3; c[$2]++ }
      END { for (k in n) printf "            %-18s x%d %8.1f wake-ups/s\n", k, c[k], n[k] / s }' | sort
done
awk -v p="${cpu_share[player]}" -v a="${cpu_share[audacious]}" -v m="${cpu_share[mpv]}" 'BEGIN {
  printf "player %s%% vs audacious %s%% (ratio %.2f) vs mpv %s%% (goal <= 0.25%% and below audacious)%s\n",
    p, a, (a > 0 ? p / a : 0), m, ((p > 0.25 || p >= a) ? " (over the goal)" : "") }'
