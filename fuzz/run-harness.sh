#!/usr/bin/env bash
# Runs one libFuzzer harness for a short, fixed number of inputs grown from its seed corpus, so
# a harness that crashes, hangs, leaks or trips a sanitizer fails the test run. The seed is
# fixed too: the same inputs every time, and a failure can be repeated.
#
# It also fails when the run reached fewer than MIN_EDGES edges: a build that leaves the code
# under test without coverage instrumentation still runs, but libFuzzer then sees only the
# harness itself (about 25 edges of the settings reader instead of hundreds) and mutates blindly.
#
# Usage: run-harness.sh HARNESS SEED_DIR WORK_DIR MIN_EDGES
# WORK_DIR is emptied first; the inputs libFuzzer keeps, any crashing input and the log land
# there, never among the seeds in the repository.
set -euo pipefail
harness=$1 seeds=$2 work=$3 min_edges=$4
rm -rf "$work"
mkdir -p "$work/corpus"
# The parsers write through a temporary file and sync it before the rename; on a busy disk
# that sync, not the parsing, sets the pace (40 inputs a second instead of 500), so the files
# the harness writes go to memory when the machine has a tmpfs.
scratch=$(mktemp -d /dev/shm/gip-fuzz.XXXXXX 2>/dev/null || mktemp -d "$work/tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
"$harness" -runs=2000 -seed=1 -timeout=10 -artifact_prefix="$work/" "$work/corpus" "$seeds" 2>&1 |
  tee "$work/log"

edges=$(sed -n 's/.*DONE *cov: \([0-9]*\).*/\1/p' "$work/log")
if [ -z "$edges" ] || [ "$edges" -lt "$min_edges" ]; then
  echo "$(basename "$harness") reached ${edges:-no} edges, fewer than $min_edges:" \
       "is the code under test built with -fsanitize=fuzzer-no-link?" >&2
  exit 1
fi
