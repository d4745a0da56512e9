#!/usr/bin/env bash
# A real terminal session with the host: a two-field form (boxes, @ SAY,
# GET, READ) filled by typing into tmux, then the final screen captured and
# compared with host_form/expected.txt, stored values included.
# With "door" the host runs the form as a door on the same terminal (the
# caller's details from a DOOR.SYS), which must take the keys the same way.
# Usage: host_form_check.sh <nalo> <nalohost> [door]
set -euo pipefail
nalo=$1
nalohost=$2
mode=${3:-run}
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v tmux > /dev/null; then
  echo "tmux not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
socket="host_form_$$"
cleanup() {
  tmux -L "$socket" kill-server 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$here/host_form/FORM.PRG" "$work/"
(cd "$work" && "$nalo" FORM.PRG > compile.txt) || { cat "$work/compile.txt"; exit 1; }
command="run FORM.NAX /Q"
if [ "$mode" = door ]; then
  # DOOR.SYS: a local caller with ten minutes left, ANSI, 24 lines.
  printf '%s\r\n' COM0: 0 8 1 0 Y N Y Y "LOCAL USER" HERE 1 2 pw 10 5 01/01/26 600 10 GR 24 \
    > "$work/DOOR.SYS"
  command="door --dropfile DOOR.SYS --charset utf8 FORM.NAX /Q"
fi
# The pane runs the host alone; when the run ends the wait-for channel
# says so and the pane stays as the run left it.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 24 \
  "cd '$work' && '$nalohost' $command; tmux -L '$socket' wait-for -S ended; cat > /dev/null"
# The host takes the terminal into raw mode when it starts, which drops
# what was typed before: wait until the form is there.
for _ in $(seq 50); do
  if tmux -L "$socket" capture-pane -p | grep -q "Qty"; then break; fi
  sleep 0.1
done
# Typed as a caller would: the name (a slip mended with the terminal's
# Backspace, which sends DEL), Enter, the quantity, Enter.
tmux -L "$socket" send-keys -l "smiht"
tmux -L "$socket" send-keys BSpace BSpace
tmux -L "$socket" send-keys -l "th"
tmux -L "$socket" send-keys Enter
tmux -L "$socket" send-keys -l "42"
tmux -L "$socket" send-keys Enter
if ! timeout 20 tmux -L "$socket" wait-for ended; then
  echo "FAIL: the run did not end after the form was filled; the terminal shows:"
  tmux -L "$socket" capture-pane -p
  exit 1
fi
same=0
for _ in $(seq 20); do
  tmux -L "$socket" capture-pane -p > "$work/pane.txt"
  if diff <(sed 's/ *$//' "$here/host_form/expected.txt") \
      <(sed 's/ *$//' "$work/pane.txt" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}') > "$work/diff.txt"; then
    same=1
    break
  fi
  sleep 0.1
done
if [ "$same" = 0 ]; then
  echo "FAIL: the terminal shows another screen (expected < > tmux):"
  cat "$work/diff.txt"
  exit 1
fi
echo "ok   host form ($mode)"
