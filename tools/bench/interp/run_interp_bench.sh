#!/usr/bin/env bash
# Builds a Release tree and runs the interpreter workloads twice: in process
# (interp_bench: medians of 5 runs, records per second, peak memory) and as
# a caller would, compiled by nalo and run by nalohost (wall time and peak
# memory of the host process, median of 5). With --callgrind it counts
# instructions instead (see below).
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build/bench-interp}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DNALO_WERROR=OFF > /dev/null
ninja -C "$build" interp_bench nalo nalohost naloom > /dev/null
here="$root/tools/bench/interp"

# --callgrind: instructions per iteration instead of times, repeatable on a
# loaded machine. Each workload runs at a tenth of its count (and once at a
# hundredth, whose difference removes the compile and start-up share).
if [ "${1:-}" = "--callgrind" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$build/tools/bench/interp/interp_bench" --repeat 1 "$1" "$2" 2>&1 |
      sed -n 's/.*I *refs: *//p' | tr -d ,
  }
  for w in INTERP:1000000:6 PROCS:100000:8; do
    IFS=: read -r name iterations records <<< "$w"
    big=$((iterations / 10))
    small=$((iterations / 100))
    sed "s/$iterations/$big/" "$here/$name.PRG" > "$work/BIG.PRG"
    sed "s/$iterations/$small/" "$here/$name.PRG" > "$work/SMALL.PRG"
    a=$(count "$work/BIG.PRG" "$big")
    b=$(count "$work/SMALL.PRG" "$small")
    per=$(( (a - b) / (big - small) ))
    printf 'callgrind %s: %d instructions per iteration, %d per record\n' "$name" "$per" \
      "$((per / records))"
  done
  exit 0
fi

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
