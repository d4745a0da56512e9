#!/usr/bin/env bash
# Runs the standard runtime workloads: compiles each program with nalo, runs
# it in the host in a scratch directory (the later programs use the files the
# earlier ones made) and prints each RESULT line of the first run, then for
# every BENCH figure the median over the runs, all the runs' figures and the
# records (operations) per second of the median. The table and index sizes
# of the first run are printed too.
#   bash tools/bench/workloads/run.sh [runs] [build-dir]
#     runs       default 3 (an odd count gives a true median)
#     build-dir  default build/release; configured and built when it has no
#                host yet, else only brought up to date (nalo, nalohost,
#                naloom)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
runs=${1:-3}
# shellcheck source=tools/bench/release_build.sh
. "$top/tools/bench/release_build.sh"
release_build "${2:-"$top/build/release"}" nalo nalohost naloom
nalo="$build/compiler/nalo"
host="$build/platform/host/nalohost"
order=(INTERP APPEND IDXCHAR IDXNUM SEEK SKIPSCAN COUNTFOR REPLIDX)
declare -A figures
declare -A records
for run in $(seq 1 "$runs"); do
  work=$(mktemp -d)
  for p in "${order[@]}"; do
    cp "$here/$p.PRG" "$work/"
    (cd "$work" && "$nalo" "$p.PRG" > "$p.compile.txt") || { echo "$p: compile failed"; cat "$work/$p.compile.txt"; continue; }
    out=$(cd "$work" && "$host" run "$work/$p.NAX" < /dev/null 2>&1 | tr '\r' '\n') || true
    while read -r line; do
      case "$line" in
        RESULT*) [ "$run" -eq 1 ] && echo "$line" ;;
        BENCH*)
          set -- $line
          figures["$2"]+="$4 "
          records["$2"]=$3 ;;
      esac
    done <<< "$out"
  done
  if [ "$run" -eq 1 ]; then
    for f in BENCH.DBF BNAME.NDX BAMOUNT.NDX; do
      [ -f "$work/$f" ] && echo "SIZE $f $(stat -c %s "$work/$f") bytes"
    done
  fi
  rm -rf "$work"
done
for name in "${!figures[@]}"; do
  secs=$(printf '%s\n' ${figures[$name]} | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  rate=$(awk -v r="${records[$name]}" -v s="$secs" 'BEGIN { if (s > 0) printf "%.0f", r / s; else print "n/a" }')
  echo "BENCH $name median ${secs}s over $runs runs (${figures[$name]}) = $rate records/s"
done | sort
