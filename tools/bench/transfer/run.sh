#!/usr/bin/env bash
# The transfer benchmark: APPEND.PRG makes BENCH.DBF (100,000 records), then
# XFER.PRG times COPY TO a table, COPY TO ... DELIMITED, APPEND FROM the
# table and APPEND FROM the DELIMITED text. Release build; prints the RESULT
# lines of the first run and the median of each figure in records/second.
#   bash tools/bench/transfer/run.sh [runs] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
runs=${1:-3}
build=${2:-"$top/build/transfer-release"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DNALO_WERROR=OFF > /dev/null
ninja -C "$build" nalo nalohost > /dev/null
nalo="$build/compiler/nalo"
host="$build/platform/host/nalohost"
declare -A figures records
for run in $(seq 1 "$runs"); do
  work=$(mktemp -d)
  cp "$top/tools/bench/workloads/APPEND.PRG" "$here/XFER.PRG" "$work/"
  for p in APPEND XFER; do
    (cd "$work" && "$nalo" "$p.PRG" > "$p.compile.txt") || { echo "$p: compile failed"; cat "$work/$p.compile.txt"; exit 1; }
    out=$(cd "$work" && "$host" run "$work/$p.NAX" < /dev/null 2>&1 | tr '\r' '\n') || true
    while read -r line; do
      case "$line" in
        RESULT*) [ "$run" -eq 1 ] && echo "$p: $line" ;;
        BENCH*)
          set -- $line
          [ "$p" = XFER ] && figures["$2"]+="$4 " && records["$2"]=$3 ;;
        *\[*\]*) [ "$run" -eq 1 ] && echo "$p: $line" ;;
      esac
    done <<< "$out"
  done
  [ "$run" -eq 1 ] && ls -l "$work"/*.DBF "$work"/*.TXT | awk '{print "FILE " $NF " " $5 " bytes"}'
  rm -rf "$work"
done
for name in "${!figures[@]}"; do
  secs=$(printf '%s\n' ${figures[$name]} | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  rate=$(awk -v r="${records[$name]}" -v s="$secs" 'BEGIN { if (s > 0) printf "%.0f", r / s; else print "n/a" }')
  echo "BENCH $name median ${secs}s over $runs runs (${figures[$name]}) = $rate records/s"
done
