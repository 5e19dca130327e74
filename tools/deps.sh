#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are present.
# Usage: tools/deps.sh build|test|bench|screenshots
# As root it installs what is missing; otherwise it prints the one apt-get line to run and stops.
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libsdl2-dev libpulse-dev libfftw3-dev libsqlite3-dev libcurl4-openssl-dev
  libbenchmark-dev # Google Benchmark: bench/ builds with everything else unless turned off
)
# The end-to-end test plays through a private sound server and records its null sink; the
# tray tests start a private session bus for their stand-ins of the desktop's D-Bus services.
# The fuzz harnesses need clang and its runtime libraries (libFuzzer, the sanitizers), which
# clang only recommends, and llvm-symbolizer (llvm) so that a crash report names its source lines.
# The online services are tried against local HTTP and HTTPS servers (cpp-httplib, with a
# certificate openssl makes for the run).
# The desktop's media controls are played by playerctl against the real program, and the
# desktop entry and AppStream file are checked by their validators (desktop-file-utils, appstream).
test_packages=(pulseaudio pulseaudio-utils dbus-daemon clang libclang-rt-14-dev llvm libcpp-httplib-dev libssl-dev
  openssl playerctl desktop-file-utils appstream)
# The benchmarks measure against ffmpeg, mpv and audacious and make their test files with
# ffmpeg; they play through the same private server and record it in process (libpulse-simple).
bench_packages=(ffmpeg mpv audacious pulseaudio pulseaudio-utils libpulse-dev)
# tools/screenshots.sh: a virtual X server, a notification area to dock in, clicks and captures;
# python3 plays the maker's server so the update popup shows.
screenshot_packages=(xvfb trayer xdotool imagemagick qt6-qpa-plugins fonts-dejavu-core python3)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = test ]; then
  wanted+=("${test_packages[@]}")
fi
if [ "${1:-build}" = bench ]; then
  wanted+=("${bench_packages[@]}")
fi
if [ "${1:-build}" = screenshots ]; then
  wanted+=("${screenshot_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  $line
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Run this once, then try again:" >&2
  echo "  sudo apt-get update && sudo $line" >&2
  exit 1
fi
