#!/usr/bin/env bash
# Builds the player and runs every test: a plain build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded paths under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  local label=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIP_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  if [ -n "$label" ]; then
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "$label"
  else
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  fi
}

echo "== plain build =="
run_suite build-test ""
echo "== address and undefined-behaviour sanitizers =="
run_suite build-asan "" -DGIP_SANITIZE="address;undefined" -DGIP_BENCHMARKS=OFF
echo "== thread sanitizer (threaded paths) =="
run_suite build-tsan threads -DGIP_SANITIZE=thread -DGIP_BENCHMARKS=OFF
