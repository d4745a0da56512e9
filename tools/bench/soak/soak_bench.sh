#!/usr/bin/env bash
# Operations per second of the soak: 17 lines of the host's scripted mode on
# one table with two indexes (record-locked increments, appends, seeks),
# run several times; prints each run and the median. A figure to watch, not
# a pass mark.
#
#   tools/bench/soak/soak_bench.sh [--build DIR] [--steps N] [--runs N]
#
# The build must hold robustness_soak_tests (a Release build gives figures
# without the sanitizers' cost).
set -eu
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="$root/build/robust"
steps=300
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --steps) steps="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--steps N] [--runs N]" >&2; exit 2 ;;
  esac
done
bin="$build/tests/robustness/robustness_soak_tests"
[ -x "$bin" ] || { echo "no $bin: build robustness_soak_tests first" >&2; exit 2; }
figures=()
for i in $(seq 1 "$runs"); do
  line="$(NALO_SOAK_STEPS="$steps" "$bin" 2>&1 | grep '^soak:')" ||
    { echo "run $i failed" >&2; exit 1; }
  echo "$line"
  figures+=("$(echo "$line" | sed 's/.* \([0-9]*\) ops\/s$/\1/')")
done
median="$(printf '%s\n' "${figures[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
echo "median: $median ops/s ($runs runs, 17 lines, $steps steps each)"
