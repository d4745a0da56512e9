#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. The last lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNALO_SANITIZE=ON > build-test-configure.log 2>&1 \
  || { cat build-test-configure.log; exit 1; }
rm -f build-test-configure.log
ninja -C build/test -j "$jobs"
cd build/test
ctest -j "$jobs" --output-on-failure --timeout 300
