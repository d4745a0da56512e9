#!/usr/bin/env bash
# The data workloads through the compiler and the host, before the transfer
# commands exist: BENCH.DBF is made empty here (the structure APPEND.PRG
# would CREATE), APPEND.PRG runs without its CREATE block, then the other
# workloads in order. Prints RESULT lines of the first run and the median of
# each BENCH figure with records per second.
#   bash tools/bench/data/run_verbs_bench.sh [runs] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
runs=${1:-3}
build=${2:-"$top/build/release"}
if [ ! -x "$build/platform/host/nalohost" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNALO_WERROR=OFF > /dev/null
  ninja -C "$build" nalo nalohost > /dev/null
fi
nalo="$build/compiler/nalo"
host="$build/platform/host/nalohost"
workloads="$top/tools/bench/workloads"
order=(APPEND IDXCHAR IDXNUM SEEK SKIPSCAN COUNTFOR REPLIDX)
declare -A figures records
for run in $(seq 1 "$runs"); do
  work=$(mktemp -d)
  python3 - "$work/BENCH.DBF" <<'PY'
import struct, sys
fields = [("NAME", b"C", 20, 0), ("CITY", b"C", 15, 0), ("AMOUNT", b"N", 10, 2), ("BORN", b"D", 8, 0)]
rl = 1 + sum(f[2] for f in fields)
hl = 32 + 32 * len(fields) + 1
h = struct.pack("<B3BIHH20x", 3, 126, 1, 1, 0, hl, rl)
for n, t, l, d in fields:
    h += n.encode().ljust(11, b"\0") + t + b"\0" * 4 + bytes([l, d]) + b"\0" * 14
open(sys.argv[1], "wb").write(h + b"\r\x1a")
PY
  for p in "${order[@]}"; do
    if [ "$p" = APPEND ]; then
      # Without the CREATE ... FROM block: the table exists already.
      awk '/^CREATE bstru/{skip=1} skip&&/^USE bench\r?$/{skip=0; print "USE bench"; next} !skip' \
        "$workloads/$p.PRG" > "$work/$p.PRG"
    else
      cp "$workloads/$p.PRG" "$work/"
    fi
    (cd "$work" && "$nalo" "$p.PRG" > "$p.compile.txt") || { echo "$p: compile failed"; continue; }
    out=$(cd "$work" && "$host" run "$work/$p.NAX" < /dev/null 2>&1 | tr '\r' '\n') || true
    while read -r line; do
      case "$line" in
        RESULT*) [ "$run" -eq 1 ] && echo "$line" ;;
        BENCH*)
          set -- $line
          figures["$2"]+="$4 "
          records["$2"]=$3 ;;
        *\[*\]*) [ "$run" -eq 1 ] && echo "$p: $line" ;;
      esac
    done <<< "$out"
  done
  [ "$run" -eq 1 ] && ls -l "$work"/*.NDX | awk '{print "FILE " $NF " " $5 " bytes"}'
  rm -rf "$work"
done
for name in "${!figures[@]}"; do
  secs=$(printf '%s\n' ${figures[$name]} | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  rate=$(awk -v r="${records[$name]}" -v s="$secs" 'BEGIN { if (s > 0) printf "%.0f", r / s; else print "n/a" }')
  echo "BENCH $name median ${secs}s over $runs runs (${figures[$name]}) = $rate records/s"
done
