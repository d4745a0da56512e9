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
work=$(mktemp -d)
socket=""
cleanup() {
  if [ -n "$socket" ]; then tmux -L "$socket" kill-server 2> /dev/null || true; fi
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
  socket="editor_check_$$_$name"
  tmux -u -L "$socket" -f /dev/null new-session -d -x "$width" -y "$height" \
    "cat '$work/$name.utf8'; tmux -L '$socket' wait-for -S shown; cat > /dev/null"
  tmux -L "$socket" wait-for shown
  same=0
  for _ in $(seq 20); do
    tmux -L "$socket" capture-pane -p > "$work/$name.pane"
    if diff <(sed 's/ *$//' "$work/$name.want") <(sed 's/ *$//' "$work/$name.pane") \
        > "$work/$name.diff"; then
      same=1
      break
    fi
    sleep 0.1
  done
  tmux -L "$socket" kill-server
  socket=""
  if [ "$same" = 0 ]; then
    echo "FAIL $name: the real terminal shows another screen (fake < > tmux):"
    cat "$work/$name.diff"
    status=1
  else
    echo "ok   $name"
  fi
done
exit $status
