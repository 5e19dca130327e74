#!/usr/bin/env bash
# Builds the player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh build

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
No display was found, so the player's windows have nowhere to appear.
To start it headless instead (sound goes to the system's default output, or to none at all):
  QT_QPA_PLATFORM=offscreen tools/run.sh
  QT_QPA_PLATFORM=offscreen GIP_AUDIO_OUTPUT=none tools/run.sh
MSG
  exit 1
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
exec build/bin/gip-music-player
