#!/usr/bin/env bash
# Shows each ANSI golden scenario's stream on a real terminal (tmux) and
# compares the pane with the fake terminal's screen, so that the fake
# terminal every screen test relies on cannot drift from a real one.
# Usage: tmux_check.sh <screen_golden_tests binary>
set -euo pipefail
golden_tests=$1
if ! command -v tmux > /dev/null; then
  echo "tmux not installed: skipped"
  exit 77  # CTest reports the test as skipped
fi
. "$(dirname "$0")/../tmux_compare.sh"
work=$(mktemp -d)
cleanup() {
  tmux_compare_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
SCREEN_STREAM_DIR="$work" "$golden_tests" --gtest_brief=1 > /dev/null
status=0
for stream in "$work"/*.ansi; do
  name=$(basename "$stream" .ansi)
  read -r width height < "$work/$name.size"
  tmux_compare "$name" "$width" "$height" "$stream" "$work/$name.screen" "$work" || status=1
done
exit $status
