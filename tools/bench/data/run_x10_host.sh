#!/usr/bin/env bash
# A scan of the standard workloads through the compiler and the host, timed
# over ten passes: one pass of COUNTFOR.PRG or SKIPSCAN.PRG takes 40 to
# 100 ms, where SECONDS() counts in hundredths, so a single pass's figure
# moves by a tenth or more between runs. BENCH.DBF is made by APPEND.PRG
# (and BNAME.NDX by IDXCHAR.PRG) once; then a program with the workload's
# scan ten times runs `runs` times. Prints the scan's result, and the
# median over the runs in records per second with every run's time.
#   bash tools/bench/data/run_x10_host.sh COUNTFOR|SKIPSCAN [runs] [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
workload=${1:-}
case "$workload" in
  COUNTFOR | SKIPSCAN) ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2 ;;
esac
runs=${2:-5}
# shellcheck source=tools/bench/release_build.sh
. "$top/tools/bench/release_build.sh"
release_build "${3:-"$top/build/release"}" nalo nalohost naloom
nalo="$build/compiler/nalo"
host="$build/platform/host/nalohost"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
loads=(APPEND)
if [ "$workload" = COUNTFOR ]; then
  name=count_for
  # The scan of COUNTFOR.PRG, ten times within one timing.
  condition=$(grep -m1 '^COUNT FOR' "$top/tools/bench/workloads/COUNTFOR.PRG" | tr -d '\r')
  open='USE bench'
  pass=("   $condition")
  result='"RESULT count_for count=" + LTRIM(STR(cnt))'
else
  name=skip_scan
  loads+=(IDXCHAR)
  # The walk of SKIPSCAN.PRG in NAME order, ten times within one timing.
  open='USE bench INDEX bname'
  pass=('   GO TOP' '   DO WHILE .NOT. EOF()' '      tot = tot + AMOUNT' '      cnt = cnt + 1'
        '      SKIP' '   ENDDO')
  result='"RESULT skip_scan count=" + LTRIM(STR(cnt)) + " sum_amount=" + LTRIM(STR(tot, 15, 2))'
fi
{
  printf '%s\r\n' "$open" 't0 = SECONDS()' 'tot = 0' 'cnt = 0' 'n = 1' 'DO WHILE n <= 10'
  printf '%s\r\n' "${pass[@]}"
  printf '%s\r\n' '   n = n + 1' 'ENDDO' 't1 = SECONDS() - t0' 'IF t1 < 0' '   t1 = t1 + 86400' \
    'ENDIF' 'CLOSE DATABASES' "? $result" "? \"BENCH ${name}_x10 1000000 \" + LTRIM(STR(t1, 12, 3))"
} > "$work/SCAN10.PRG"
for p in "${loads[@]}"; do cp "$top/tools/bench/workloads/$p.PRG" "$work/"; done
for p in "${loads[@]}" SCAN10; do
  (cd "$work" && "$nalo" "$p.PRG" > "$p.compile.txt") || {
    echo "$p: compile failed"
    cat "$work/$p.compile.txt"
    exit 1
  }
done
for p in "${loads[@]}"; do
  (cd "$work" && "$host" run "$work/$p.NAX" < /dev/null > /dev/null 2>&1) || true
done
figures=""
for run in $(seq 1 "$runs"); do
  out=$(cd "$work" && "$host" run "$work/SCAN10.NAX" < /dev/null 2>&1 | tr '\r' '\n') || true
  while read -r line; do
    case "$line" in
      RESULT*) [ "$run" -eq 1 ] && echo "$line" ;;
      BENCH*)
        set -- $line
        figures+="$4 " ;;
      *"] ["[0-9]*) echo "SCAN10: $line" ;;  # an error report
    esac
  done <<< "$out"
done
[ -n "$figures" ] || { echo "no BENCH figure"; exit 1; }
secs=$(printf '%s\n' $figures | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
rate=$(awk -v s="$secs" 'BEGIN { if (s > 0) printf "%.0f", 1000000 / s; else print "n/a" }')
echo "BENCH ${name}_x10 median ${secs}s over $runs runs ($figures) = $rate records/s"
