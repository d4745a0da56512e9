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
work=$(mktemp -d)
# One tmux server per scenario, each on its own socket, so that one
# server's shutdown never meets the next one's start.
socket=""
cleanup() {
  if [ -n "$socket" ]; then tmux -L "$socket" kill-server 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
SCREEN_STREAM_DIR="$work" "$golden_tests" --gtest_brief=1 > /dev/null
status=0
for stream in "$work"/*.ansi; do
  name=$(basename "$stream" .ansi)
  read -r width height < "$work/$name.size"
  socket="screen_check_$$_$name"
  # The pane runs only cat, so no prompt shares the screen; the wait-for
  # channel says when the whole stream has been shown.
  tmux -L "$socket" -f /dev/null new-session -d -x "$width" -y "$height" \
    "cat '$stream'; tmux -L '$socket' wait-for -S shown; cat > /dev/null"
  tmux -L "$socket" wait-for shown
  # The signal can overtake the last output bytes on their way into the
  # pane: a screen that does not match yet is captured again, for at most
  # two seconds, before it counts as different. capture-pane drops
  # trailing blanks; so does the comparison.
  same=0
  for _ in $(seq 20); do
    tmux -L "$socket" capture-pane -p > "$work/$name.pane"
    if diff <(sed 's/ *$//' "$work/$name.screen") <(sed 's/ *$//' "$work/$name.pane") \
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
