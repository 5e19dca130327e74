#!/usr/bin/env bash
# Builds the player and runs every test: a plain build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded paths under ThreadSanitizer,
# then a short run of each libFuzzer harness (built with clang).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test

jobs=$(nproc)
configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIP_WERROR=ON "$@" >/dev/null
}

# A failing suite does not stop the next one from running: all of them report, then the exit
# status says whether any failed.
failed=()
echo "== plain build =="
configure build-test
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" || failed+=(plain)

echo "== address and undefined-behaviour sanitizers =="
configure build-asan -DGIP_SANITIZE="address;undefined" -DGIP_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" || failed+=(address-undefined)

echo "== thread sanitizer (the threaded paths: audio library, scan, whole player, online services) =="
configure build-tsan -DGIP_SANITIZE=thread -DGIP_BENCHMARKS=OFF
cmake --build build-tsan -j "$jobs" --target tst_audio_threads tst_scan tst_player tst_controlform tst_effects tst_mci \
  tst_mci_engine tst_updatecheck tst_feedback
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads || failed+=(thread)

echo "== fuzz harnesses (clang, libFuzzer with address and undefined-behaviour sanitizers) =="
configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGIP_FUZZ=ON \
  -DGIP_TESTS=OFF -DGIP_BENCHMARKS=OFF
cmake --build build-fuzz -j "$jobs" --target gip_fuzzers
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
