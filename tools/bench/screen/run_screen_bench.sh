#!/usr/bin/env bash
# Builds a Release tree and runs SCREEN.PRG in process with interp_bench
# (medians of 5 runs: iterations and records per second, peak memory).
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build/bench-screen}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DNALO_WERROR=OFF > /dev/null
ninja -C "$build" interp_bench > /dev/null
"$build/tools/bench/interp/interp_bench" --repeat 5 "$root/tools/bench/screen/SCREEN.PRG" 100000 |
  grep -a -E "^RESULT|median"
