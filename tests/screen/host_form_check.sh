#!/usr/bin/env bash
# A real terminal session with the host: a two-field form (boxes, @ SAY,
# GET, READ) filled by typing into tmux, then the final screen captured and
# compared with host_form/expected.txt, stored values included.
# Usage: host_form_check.sh <nalo> <nalohost>
set -euo pipefail
nalo=$1
nalohost=$2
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
# The pane runs the host alone; when the run ends the wait-for channel
# says so and the pane stays as the run left it.
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 24 \
  "cd '$work' && '$nalohost' run FORM.NAX /Q; tmux -L '$socket' wait-for -S ended; cat > /dev/null"
# The host takes the terminal into raw mode when it starts, which drops
# what was typed before: wait until the form is there.
for _ in $(seq 50); do
  if tmux -L "$socket" capture-pane -p | grep -q "Qty"; then break; fi
  sleep 0.1
done
# Typed as a caller would: the name, Enter, the quantity, Enter.
tmux -L "$socket" send-keys -l "smith"
tmux -L "$socket" send-keys Enter
tmux -L "$socket" send-keys -l "42"
tmux -L "$socket" send-keys Enter
tmux -L "$socket" wait-for ended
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
echo "ok   host form"
