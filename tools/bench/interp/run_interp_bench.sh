#!/usr/bin/env bash
# Builds a Release tree and runs the interpreter workloads twice: in process
# (interp_bench: medians of 5 runs, records per second, peak memory) and as
# a caller would, compiled by nalo and run by nalohost (wall time and peak
# memory of the host process, median of 5).
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build/bench-interp}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DNALO_WERROR=OFF > /dev/null
ninja -C "$build" interp_bench nalo nalohost naloom > /dev/null
here="$root/tools/bench/interp"
"$build/tools/bench/interp/interp_bench" --repeat 5 "$here/INTERP.PRG" 1000000 "$here/PROCS.PRG" 100000

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/INTERP.PRG" "$here/PROCS.PRG" "$work/"
cd "$work"
for w in INTERP:1000000 PROCS:100000; do
  name="${w%%:*}"
  iterations="${w##*:}"
  "$build/compiler/nalo" "$name.PRG" > /dev/null
  times=()
  peak=0
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o mem.txt "$build/platform/host/nalohost" run "$name.NAX" /Q < /dev/null > out.txt
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
    m=$(cat mem.txt)
    if [ "$m" -gt "$peak" ]; then peak=$m; fi
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
  tr '\r' '\n' < out.txt | grep RESULT || true
  printf 'nalohost %s: median %.3f s, %.0f iterations/s, peak %s KiB\n' "$name" "$median" \
    "$(echo "$iterations / $median" | bc -l)" "$peak"
done
