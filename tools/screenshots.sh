#!/usr/bin/env bash
# Starts the player on a virtual X server with a notification area (trayer) and saves
# screenshots of the control window, of the update popup (a local stand-in of the maker's server
# names a newer version), of the open tray menu with three of its submenus, of the statistics
# window, of the list window of the source files, of the about box and of the feedback form, so
# the look can be reviewed on a machine without a desktop.
# With --visualizer it plays the fixture tone instead and saves the four displays of the
# visualizer mode (circle scope, oscilloscope, line spectrum, bar spectrum).
# Usage: tools/screenshots.sh [--visualizer] [OUTPUT_FOLDER]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
visualizer=false
if [ "${1:-}" = --visualizer ]; then
  visualizer=true
  shift
fi
tools/deps.sh screenshots

out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target gip-music-player gip_data_files >/dev/null

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A display number of its own: Xvfb picks a free one and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"

# The tray host along the top edge, so the control window keeps the lower right corner.
trayer --edge top --align right --widthtype request --height 24 --transparent false \
  --tint 0xd8dde4 >"$scratch/trayer.log" 2>&1 &
pids+=($!)

# Little-endian integers and a silent song of the given length (8 kHz, mono, 8 bits).
le() {
  local value=$1 bytes=$2 out=""
  for ((i = 0; i < bytes; i++)); do
    out+=$(printf '\\x%02x' $((value >> (8 * i) & 255)))
  done
  printf "$out"
}
silent_wav() {
  local data=$(($2 * 8000))
  {
    printf 'RIFF'; le $((36 + data)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le 1 2
    le 8000 4; le 8000 4; le 1 2; le 8 2; printf 'data'; le "$data" 4
    head -c "$data" /dev/zero | tr '\0' '\200'
  } >"$1"
}

# A portable copy of the player (its settings stay beside it) on a folder of two songs long
# enough to outlast the script, with song announcements on so a balloon shows too.
mkdir -p "$scratch/program" "$scratch/music" "$scratch/home/runtime"
chmod 700 "$scratch/home/runtime"
cp build/bin/gip-music-player build/bin/empty.db "$scratch/program/"
if $visualizer; then
  # The short fixture tone many times over: the displays keep the last picture between songs.
  for i in $(seq -w 40); do
    cp tests/fixtures/tone.wav "$scratch/music/tone $i.wav"
  done
else
  silent_wav "$scratch/music/Café del Mar - Track.wav" 120
  silent_wav "$scratch/music/Second Song.wav" 120
fi
# The visualizer's songs follow each other fast: no balloon for each.
announce=ON
$visualizer && announce=OFF
printf '[Settings]\r\nSourceDirectory=%s\r\nPlayNotifications=%s\r\n' "$scratch/music" "$announce" \
  >"$scratch/program/settings.ini"

# The maker's server, played over plain http: every post is answered with a newer version. A
# connection that sends no request line (the player's https attempt) is given up after a second.
cat >"$scratch/maker.py" <<'PY'
import http.server, sys
class Maker(http.server.BaseHTTPRequestHandler):
    timeout = 1
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        body = b"<version>4.5</version>\r\n<url>https://example.org/gip-4.5</url>\r\n\r\n<result>1</result>\r\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Maker)
with open(sys.argv[1], "w") as port:
    port.write(str(server.server_port))
server.serve_forever()
PY
python3 "$scratch/maker.py" "$scratch/maker-port" &
pids+=($!)
for _ in $(seq 50); do
  [ -s "$scratch/maker-port" ] && break
  sleep 0.1
done

# No session bus: the icon docks through XEmbed in trayer and balloons are the toolkit's own.
env QT_QPA_PLATFORM=xcb GIP_SERVER_HOST="127.0.0.1:$(cat "$scratch/maker-port")" GIP_AUDIO_OUTPUT=none DBUS_SESSION_BUS_ADDRESS=disabled: \
  HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home/runtime" \
  XDG_CONFIG_HOME="$scratch/home/config" XDG_DATA_HOME="$scratch/home/data" \
  "$scratch/program/gip-music-player" >"$scratch/player.log" 2>&1 &
player=$!
pids+=("$player")

fail() {
  echo "$1" >&2
  sed 's/^/player: /' "$scratch/player.log" >&2
  exit 1
}

# The control window carries the song's name as its title once playback began.
control=$(timeout 20 xdotool search --sync --onlyvisible --pid "$player" --name '\.wav$' | head -1) ||
  fail "the control window did not appear with a song"
panel=$(timeout 10 xdotool search --sync --onlyvisible --name '^panel$' | head -1) ||
  fail "trayer did not start"
sleep 1

if $visualizer; then
  # Ctrl+Alt+V turns the control window into the visualizer, at its own size: the bar spectrum
  # shows its middle bars. Each click on it moves on to the next display.
  xdotool windowactivate --sync "$control" 2>/dev/null || xdotool windowfocus --sync "$control"
  xdotool key ctrl+alt+v
  sleep 0.5
  # The new frame is a new native window.
  control=$(timeout 10 xdotool search --sync --onlyvisible --pid "$player" --name '\.wav$' | head -1) ||
    fail "the visualizer window did not appear"
  for display in circle oscilloscope spectrum-lines spectrum-bars; do
    sleep 0.7
    eval "$(xdotool getwindowgeometry --shell "$control")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/visualizer-$display.png"
    xdotool mousemove --window "$control" 100 100 click 1
  done
  kill -0 "$player" 2>/dev/null || fail "the player ended early"
  echo "Screenshots in $out:"
  ls -1 "$out"/visualizer-*
  exit 0
fi

import -window root "$out/desktop.png"
import -window "$control" "$out/control-window.png"

# The update popup, a second after start-up and for eleven seconds, in the top right corner.
popup=$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$player" --name '^UPDATE AVAILABLE$' | head -1) ||
  fail "the update popup did not appear"
sleep 0.5
import -window "$popup" "$out/update-popup.png"

# The song's balloon asks for 10 seconds; the menus are taken once it has gone, and the popup
# too, which closes itself eleven seconds after it came.
sleep 10
for _ in $(seq 100); do
  xdotool search --all --onlyvisible --pid "$player" --name '^UPDATE AVAILABLE$' >/dev/null 2>&1 || break
  sleep 0.1
done

# Right click on the tray icon (the only one in the panel) opens the menu.
xdotool mousemove --window "$panel" 12 12 click 3
sleep 1
import -window root "$out/tray-menu.png"

# Down the first level to "Settings", into it, down to "Channels", and open that too.
xdotool key Down Down Down Down Down Right
sleep 0.3
xdotool key Down Down Right
sleep 0.5
import -window root "$out/tray-menu-settings.png"
xdotool key Escape Escape Escape
sleep 0.3

# "Current File" below "Visualizer".
xdotool mousemove --window "$panel" 12 12 click 3
sleep 1
xdotool key Down Down Down Right
sleep 0.5
import -window root "$out/tray-menu-current-file.png"

# "List" below it, with the list windows' shortcuts.
xdotool key Left Down Right
sleep 0.5
import -window root "$out/tray-menu-list.png"
xdotool key Escape Escape
sleep 0.3

# Ctrl+T in the control window opens the statistics window: the songs started so far.
xdotool windowactivate --sync "$control" 2>/dev/null || xdotool windowfocus --sync "$control"
xdotool key ctrl+t
# --all: the window of this program that has this title (any one condition is the default).
statistics=$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$player" --name '^Statistics$' |
  head -1) || fail "the statistics window did not appear"
sleep 0.5
import -window "$statistics" "$out/statistics-window.png"

# Ctrl+P in the control window opens the list window of the source files.
xdotool windowactivate --sync "$control" 2>/dev/null || xdotool windowfocus --sync "$control"
xdotool key ctrl+p
list=$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$player" --name '^Source Files$' | head -1) ||
  fail "the list window did not open"
sleep 0.5
import -window "$list" "$out/list-window.png"

# "About..." is the entry above "Exit", the last one of the tray menu.
xdotool mousemove --window "$panel" 12 12 click 3
sleep 1
xdotool key Up Up Return
about=$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$player" --name '^About ' | head -1) ||
  fail "the about box did not open"
sleep 1 # the rain fills the frame
import -window "$about" "$out/about-box.png"
xdotool key Escape
sleep 0.5

# "Send Feedback..." is the entry above "About...".
xdotool mousemove --window "$panel" 12 12 click 3
sleep 1
xdotool key Up Up Up Return
feedback=$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$player" --name ' feedback$' | head -1) ||
  fail "the feedback form did not open"
sleep 0.5
import -window "$feedback" "$out/feedback-form.png"

kill -0 "$player" 2>/dev/null || fail "the player ended early"
echo "Screenshots in $out:"
ls -1 "$out"
