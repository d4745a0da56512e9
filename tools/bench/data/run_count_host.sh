#!/usr/bin/env bash
# COUNT FOR of COUNTFOR.PRG through the compiler and the host, timed over
# ten scans (run_x10_host.sh COUNTFOR).
#   bash tools/bench/data/run_count_host.sh [runs] [build-dir]
exec bash "$(dirname "$0")/run_x10_host.sh" COUNTFOR "$@"
