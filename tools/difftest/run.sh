#!/usr/bin/env bash
# Differential check of two builds: random programs (gen_expressions.py,
# gen_tables.py) are compiled and run by each build's nalo and nalohost, and
# what they leave is compared byte for byte: the output (cursor placements
# left out), and for the table programs the table after its date bytes and
# both index files. Meant for speed work on the interpreter and the data
# engine: build the revision before the change in one directory and the
# change in another.
#   bash tools/difftest/run.sh OLD-BUILD NEW-BUILD [programs] [first-seed]
# programs defaults to 200 of each kind. Needs /usr/bin/python3 with
# python3-dbf (the test command installs it). Prints each seed whose
# results differ (its program is kept in the scratch directory, named on
# the last line) and exits 1 when any did.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 2 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
count=${3:-200}
first=${4:-1}
py=/usr/bin/python3
for b in "$old" "$new"; do
  for t in compiler/nalo platform/host/nalohost; do
    [ -x "$b/$t" ] || { echo "difftest: $b has no $t (build nalo, nalohost and naloom)" >&2; exit 2; }
  done
done
work=$(mktemp -d)
differ=0

# run BUILD DIR: compiles and runs P.PRG in DIR, output into DIR/out.txt
# (the scratch directory's own name left out: a message may name the file).
run() {
  (cd "$2" && "$1/compiler/nalo" P > compile.txt 2>&1 || true
   echo | timeout 20 "$1/platform/host/nalohost" run P.NAX 2>&1 | tr '\r' '\n' |
     sed -e 's/\x1b\[[0-9;]*H//g' -e "s|$2|DIR|g" > out.txt || true)
}

for seed in $(seq "$first" $((first + count - 1))); do
  for kind in expressions tables; do
    for side in old new; do
      d="$work/$side"
      rm -rf "$d"
      mkdir -p "$d"
      "$py" "$here/gen_$kind.py" "$seed" > "$d/P.PRG"
      if [ "$kind" = tables ]; then
        (cd "$d" && "$py" -c "import dbf
t = dbf.Table('T.DBF', 'NAME C(10); AMT N(8,2); OK L', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.close()")
      fi
      if [ "$side" = old ]; then run "$old" "$d"; else run "$new" "$d"; fi
      if [ -f "$d/T.DBF" ]; then tail -c +5 "$d/T.DBF" > "$d/T.BODY"; rm "$d/T.DBF"; fi
    done
    if ! diff -r -q "$work/old" "$work/new" > /dev/null; then
      differ=$((differ + 1))
      mkdir -p "$work/differ/$kind-$seed"
      cp -r "$work/old" "$work/new" "$work/differ/$kind-$seed/"
      echo "differ: $kind seed $seed"
    fi
  done
done
echo "difftest: $((count * 2)) programs, $differ differ; kept in $work/differ"
[ "$differ" -eq 0 ]
