#!/usr/bin/env bash
# A private PulseAudio server with one null sink, for hearing the player without a sound card.
#
#   tools/pulse-session.sh [-r FILE] [--] COMMAND [ARG...]
#       Starts the server, optionally records the sink's monitor into FILE (s16le, 44100 Hz,
#       stereo), runs COMMAND with PULSE_SERVER pointing at the server, then stops everything
#       and returns COMMAND's exit status. Exits 77 when no server can be started.
#
#   source tools/pulse-session.sh
#   pulse_session_start || exit 77     # exports PULSE_SERVER, GIP_PULSE_SINK, GIP_PULSE_MONITOR
#   pulse_record_start FILE; ...; pulse_record_stop
#   pulse_session_stop                 # also runs from the EXIT trap the start installs
#
#   tools/pulse-session.sh --kill-server | --start-server
#       From inside a session (GIP_PULSE_DIR set): kill its server as a crash would, or start it
#       again on the same socket with the same sink, returning once it answers. Clients see the
#       sound server go away and come back under the same names.
#
# Each server lives in its own scratch folder (its HOME, runtime, config and temporary folders
# and its socket), so several can run side by side, and nothing of the caller's own sound
# setup is read or written. Works as root and without a session bus.

GIP_PULSE_SINK=gipcheck
GIP_PULSE_MONITOR=$GIP_PULSE_SINK.monitor
_pulse_dir=
_pulse_pid=
_pulse_rec_pid=

_pulse_log() { printf 'pulse-session: %s\n' "$*" >&2; }

# Environment every process of this server sees: nothing leads to the caller's own files.
# Used as `_pulse_env CMD...`; in the background as `env "${_pulse_vars[@]}" CMD &`, so that $!
# is the process itself and not a subshell that would outlive a kill.
_pulse_vars=()
_pulse_env() { env "${_pulse_vars[@]}" "$@"; }

# Points this shell at the session in DIR: the environment its processes see.
_pulse_use_dir() {
  _pulse_dir=$1
  _pulse_vars=(HOME="$_pulse_dir/home" XDG_RUNTIME_DIR="$_pulse_dir/runtime"
    XDG_CONFIG_HOME="$_pulse_dir/config" XDG_STATE_HOME="$_pulse_dir/state"
    XDG_CACHE_HOME="$_pulse_dir/cache" TMPDIR="$_pulse_dir/tmp" DBUS_SESSION_BUS_ADDRESS=disabled:)
}

pulse_session_start() {
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null && command -v parec >/dev/null || {
    _pulse_log "pulseaudio and pulseaudio-utils are not installed (tools/deps.sh test)"
    return 1
  }
  # A unix socket path has room for about 100 bytes: keep the folder short.
  local base=${TMPDIR:-/tmp}
  [ ${#base} -le 60 ] && [ -d "$base" ] && [ -w "$base" ] || base=/tmp
  local dir
  dir=$(mktemp -d "$base/gip-pulse.XXXXXXXX") || return 1
  _pulse_use_dir "$dir"
  mkdir -p "$_pulse_dir"/{home,runtime,config,state,cache,tmp}
  chmod 0700 "$_pulse_dir/runtime"
  export PULSE_SERVER="unix:$_pulse_dir/native"
  # Clients neither start a server of their own nor write a cookie into the caller's home.
  printf 'autospawn = no\n' >"$_pulse_dir/client.conf"
  export PULSE_CLIENTCONFIG="$_pulse_dir/client.conf" PULSE_COOKIE="$_pulse_dir/cookie"
  export GIP_PULSE_SINK GIP_PULSE_MONITOR GIP_PULSE_DIR="$_pulse_dir"
  # Stopped by the caller's exit whatever happens; a caller with an EXIT trap of its own calls
  # pulse_session_stop from it.
  trap pulse_session_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  _pulse_launch && return 0
  pulse_session_stop
  return 1
}

# Starts the server on the session's socket and waits until it answers. Its process id is kept
# in the session's folder, since a restart may come from another process than the start.
_pulse_launch() {
  # No default.pa (-n): no autospawn, no card detection, no suspend on idle, no D-Bus.
  env "${_pulse_vars[@]}" pulseaudio -n --daemonize=no --use-pid-file=no --system=no \
    --exit-idle-time=-1 --disallow-exit=yes --disallow-module-loading=no \
    --realtime=no --high-priority=no --log-target=stderr --log-level=warning \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$_pulse_dir/native" \
    -L "module-null-sink sink_name=$GIP_PULSE_SINK rate=44100 channels=2 sink_properties=device.description=gipcheck" \
    </dev/null >>"$_pulse_dir/server.log" 2>&1 &
  _pulse_pid=$!
  # Not a job of this shell: a kill from another process is then no news to report.
  disown "$_pulse_pid"
  echo "$_pulse_pid" >"$_pulse_dir/server.pid"

  local i
  for i in $(seq 100); do
    if _pulse_env pactl info >/dev/null 2>&1; then
      _pulse_env pactl set-default-sink "$GIP_PULSE_SINK" >/dev/null 2>&1 && return 0
    fi
    _pulse_alive "$_pulse_pid" || break
    sleep 0.1
  done
  _pulse_log "the server did not start:"
  sed 's/^/  /' "$_pulse_dir/server.log" >&2
  return 1
}

# Whether PID runs: a killed server that is not our child may stay a zombie for a while.
_pulse_alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# The server's process id, whoever started it last.
_pulse_server_pid() {
  [ -n "$_pulse_dir" ] && cat "$_pulse_dir/server.pid" 2>/dev/null
}

# Kills the server without warning, as a crash would, and returns once it is gone.
pulse_server_kill() {
  local pid
  pid=$(_pulse_server_pid) || { _pulse_log "no server"; return 1; }
  kill -KILL "$pid" 2>/dev/null || true
  local i
  for i in $(seq 100); do
    _pulse_alive "$pid" || return 0
    sleep 0.02
  done
  _pulse_log "the server $pid did not end"
  return 1
}

# Starts the server again after pulse_server_kill, on the same socket and with the same sink.
pulse_server_start() {
  [ -n "$_pulse_dir" ] || { _pulse_log "no session"; return 1; }
  _pulse_launch
}

# Records the null sink's monitor into FILE until pulse_record_stop.
pulse_record_start() {
  local file=$1
  [ -n "$_pulse_pid" ] || { _pulse_log "no server"; return 1; }
  # A short fragment, so the recording stops close to where it is asked to.
  env "${_pulse_vars[@]}" parec --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    -d "$GIP_PULSE_MONITOR" >"$file" 2>"$_pulse_dir/parec.log" &
  _pulse_rec_pid=$!
  # The idle sink renders up to two seconds ahead, and a new recording starts with what the
  # sink renders next: wait until sound arrives, so that nothing played afterwards is missed.
  local i
  for i in $(seq 100); do
    [ -s "$file" ] && return 0
    kill -0 "$_pulse_rec_pid" 2>/dev/null || break
    sleep 0.05
  done
  _pulse_log "the recorder did not start:"
  sed 's/^/  /' "$_pulse_dir/parec.log" >&2
  pulse_record_stop
  return 1
}

# Both stops run from traps of callers that may use set -e: no step may fail.
pulse_record_stop() {
  [ -n "$_pulse_rec_pid" ] || return 0
  kill -TERM "$_pulse_rec_pid" 2>/dev/null || true
  wait "$_pulse_rec_pid" 2>/dev/null || true
  _pulse_rec_pid=
  return 0
}

pulse_session_stop() {
  pulse_record_stop
  local pid
  pid=$(_pulse_server_pid) || pid=$_pulse_pid
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    local i
    for i in $(seq 50); do
      _pulse_alive "$pid" || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  _pulse_pid=
  if [ -n "$_pulse_dir" ]; then
    rm -rf "$_pulse_dir"
  fi
  _pulse_dir=
  return 0
}

# Run as a command: start, record, run, stop.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  case ${1:-} in
    --kill-server | --start-server)
      [ -n "${GIP_PULSE_DIR:-}" ] && [ -d "$GIP_PULSE_DIR" ] || { _pulse_log "$1: not inside a session"; exit 2; }
      _pulse_use_dir "$GIP_PULSE_DIR"
      [ "$1" = --kill-server ] && { pulse_server_kill; exit; }
      pulse_server_start
      exit
      ;;
  esac
  record=
  while [ $# -gt 0 ]; do
    case $1 in
      -r) record=$2; shift 2 ;;
      --) shift; break ;;
      -*) _pulse_log "unknown option $1"; exit 2 ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
  pulse_session_start || exit 77
  if [ -n "$record" ]; then
    pulse_record_start "$record" || exit 77
  fi
  # In the background, so a signal to this script stops the session at once; the command goes too.
  "$@" &
  child=$!
  trap 'kill -TERM $child 2>/dev/null; exit 143' TERM
  trap 'kill -TERM $child 2>/dev/null; exit 130' INT
  status=0
  wait "$child" || status=$?
  exit "$status"
fi
