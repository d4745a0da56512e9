#!/usr/bin/env bash
# COUNT FOR through the compiler and the host, timed over ten scans: one
# COUNT of COUNTFOR.PRG takes about 50 ms, where SECONDS() counts in
# hundredths, so its own figure moves by a fifth between runs. BENCH.DBF
# is made by APPEND.PRG once; then a program with COUNTFOR.PRG's COUNT ten
# times runs `runs` times. Prints the count and the median over the runs in
# records per second, with every run's time.
#   bash tools/bench/data/run_count_host.sh [runs] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
runs=${1:-5}
# shellcheck source=tools/bench/release_build.sh
. "$top/tools/bench/release_build.sh"
release_build "${2:-"$top/build/release"}" nalo nalohost
nalo="$build/compiler/nalo"
host="$build/platform/host/nalohost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/tools/bench/workloads/APPEND.PRG" "$work/"
# The scan of COUNTFOR.PRG, ten times within one timing.
condition=$(grep -m1 '^COUNT FOR' "$top/tools/bench/workloads/COUNTFOR.PRG" | tr -d '\r')
{
  printf 'USE bench\r\n'
  printf 't0 = SECONDS()\r\n'
  printf 'n = 1\r\nDO WHILE n <= 10\r\n'
  printf '   %s\r\n' "$condition"
  printf '   n = n + 1\r\nENDDO\r\n'
  printf 't1 = SECONDS() - t0\r\nIF t1 < 0\r\n   t1 = t1 + 86400\r\nENDIF\r\n'
  printf 'CLOSE DATABASES\r\n'
  printf '? "RESULT count_for count=" + LTRIM(STR(cnt))\r\n'
  printf '? "BENCH count_for_x10 1000000 " + LTRIM(STR(t1, 12, 3))\r\n'
} > "$work/COUNT10.PRG"
for p in APPEND COUNT10; do
  (cd "$work" && "$nalo" "$p.PRG" > "$p.compile.txt") || {
    echo "$p: compile failed"
    cat "$work/$p.compile.txt"
    exit 1
  }
done
(cd "$work" && "$host" run "$work/APPEND.NAX" < /dev/null > /dev/null 2>&1) || true
figures=""
for run in $(seq 1 "$runs"); do
  out=$(cd "$work" && "$host" run "$work/COUNT10.NAX" < /dev/null 2>&1 | tr '\r' '\n') || true
  while read -r line; do
    case "$line" in
      RESULT*) [ "$run" -eq 1 ] && echo "$line" ;;
      BENCH*)
        set -- $line
        figures+="$4 " ;;
      *"] ["[0-9]*) echo "COUNT10: $line" ;;  # an error report
    esac
  done <<< "$out"
done
[ -n "$figures" ] || { echo "no BENCH figure"; exit 1; }
secs=$(printf '%s\n' $figures | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
rate=$(awk -v s="$secs" 'BEGIN { if (s > 0) printf "%.0f", 1000000 / s; else print "n/a" }')
echo "BENCH count_for_x10 median ${secs}s over $runs runs ($figures) = $rate records/s"
