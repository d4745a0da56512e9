#!/usr/bin/env bash
# The main job: build, compile a sample program with the compiler and run it
# for the local terminal in the host.
#   bash tools/run.sh [examples/PROGRAM.PRG]
# The programs run in build/release/run, a board directory with the
# examples' text files; the first time a program that needs the examples'
# tables runs, setup.prg makes them there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNALO_WERROR=OFF > /dev/null
ninja -C build/release
program=${1:-examples/hello.prg}
if [ ! -f "$program" ]; then
  echo "run.sh: no program $program" >&2
  exit 2
fi
bin=$PWD/build/release
board=build/release/run
mkdir -p "$board/data"
cp examples/data/* "$board/data/"
# Procedure files are found beside the program: compile in the board with
# the examples' sources beside it.
cp examples/*.prg "$board/"
case "$program" in
  examples/*) source=$(basename "$program") ;;
  *) cp "$program" "$board/" && source=$(basename "$program") ;;
esac
name=$(basename "${source%.*}" | tr a-z A-Z)
if [ ! -x "$bin/platform/host/nalohost" ]; then
  (cd "$board" && "$bin/compiler/nalo" "$source" "$name.NAX")
  echo "Compiled $board/$name.NAX. (The host is not built yet; nothing to run.)"
  exit 0
fi
case "$name" in
  HELLO | FORM | LOWFILE | BANNER | SETUP) ;;
  *)
    if [ ! -f "$board/GBOOK.DBF" ]; then
      echo "Making the examples' tables in $board (setup.prg)..."
      (cd "$board" && "$bin/compiler/nalo" setup.prg SETUP.NAX > /dev/null &&
        "$bin/platform/host/nalohost" run SETUP.NAX /Q < /dev/null > /dev/null)
    fi
    ;;
esac
(cd "$board" && "$bin/compiler/nalo" "$source" "$name.NAX")
cd "$board"
exec "$bin/platform/host/nalohost" run "$name.NAX"
