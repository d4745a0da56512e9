#!/usr/bin/env bash
# The main job: build, compile a sample program with the compiler and run it
# for the local terminal in the host.
#   bash tools/run.sh [examples/PROGRAM.PRG]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DNALO_WERROR=OFF > /dev/null
ninja -C build/release
program=${1:-examples/hello.prg}
bin=build/release
out="build/release/run/$(basename "${program%.*}" | tr a-z A-Z).NAX"
mkdir -p build/release/run
"$bin/compiler/nalo" "$program" "$out"
if [ -x "$bin/platform/host/nalohost" ]; then
  exec "$bin/platform/host/nalohost" run "$out"
else
  echo "Compiled $out. (The host is not built yet; nothing to run.)"
fi
