#!/usr/bin/env bash
# Shows the editor's screen streams on a real terminal (tmux) and compares
# each pane with the fake terminal's screen. Code page 437 bytes (the help
# panel's box and arrows) are turned into their UTF-8 glyphs on both sides.
# Usage: tmux_check.sh <editor_tests binary>
set -euo pipefail
tests=$1
if ! command -v tmux > /dev/null || ! command -v iconv > /dev/null; then
  echo "tmux or iconv not installed: skipped"
  exit 77
fi
. "$(dirname "$0")/../tmux_compare.sh"
work=$(mktemp -d)
cleanup() {
  tmux_compare_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
EDITOR_STREAM_DIR="$work" "$tests" --gtest_filter='Editor.ScreensForTheRealTerminalCheck' \
  --gtest_brief=1 > /dev/null
status=0
for stream in "$work"/*.ansi; do
  name=$(basename "$stream" .ansi)
  read -r width height < "$work/$name.size"
  iconv -f CP437 -t UTF-8 "$stream" > "$work/$name.utf8"
  iconv -f CP437 -t UTF-8 "$work/$name.screen" > "$work/$name.want"
  tmux_compare "$name" "$width" "$height" "$work/$name.utf8" "$work/$name.want" "$work" -u \
    || status=1
done
exit $status
