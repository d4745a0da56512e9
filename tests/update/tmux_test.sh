#!/usr/bin/env bash
# Runs the real update program in a terminal under tmux: the program list
# and a zoom screen as the terminal shows them (capture-pane) are compared
# with golden text, then the program is left with Esc and must end with 0.
#   tmux_test.sh <update binary> <fixture dir> <golden dir>
# GOLDEN_UPDATE=1 writes the golden files instead.
set -euo pipefail
bin=$1
fixture=$2
golden=$3
sock="nalo-update-$$"
work=$(mktemp -d)
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$fixture"/* "$work"/

tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
  "env SKAVPATH='$work' TERM=xterm-256color '$bin'; echo \"EXITED rc=\$?\"; sleep 60"

# Polls the pane until it shows the text (at most about 10 seconds).
wait_for() {
  for _ in $(seq 1 200); do
    if tmux -L "$sock" capture-pane -p | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $1" >&2
  tmux -L "$sock" capture-pane -p >&2
  exit 1
}

check() {
  local name=$1
  tmux -L "$sock" capture-pane -p > "$work/$name"
  if [[ "${GOLDEN_UPDATE:-}" == 1 ]]; then
    cp "$work/$name" "$golden/$name"
  elif ! diff -u "$golden/$name" "$work/$name"; then
    echo "screen $name differs from $golden/$name" >&2
    exit 1
  fi
}

wait_for "Press F1 for more help or Enter to begin UPDATE."
tmux -L "$sock" send-keys Enter
# The screen is sent row by row, so the key bar of row 25 comes last.
wait_for "ENTER=Zoom on Selected Program"
check list.txt
tmux -L "$sock" send-keys Enter
wait_for "F2=View Mod"
check zoom.txt
tmux -L "$sock" send-keys Escape
wait_for "# Mods Not Installed"
tmux -L "$sock" send-keys Escape
wait_for "EXITED rc=0"

# A terminal smaller than the 80 x 25 screens: the interface is refused
# as for a remote line, before anything is drawn or patched.
tmux -L "$sock" new-session -d -s small -x 60 -y 20 -c "$work" \
  "env SKAVPATH='$work' TERM=xterm-256color '$bin'; echo \"EXITED rc=\$?\"; sleep 60"
for _ in $(seq 1 200); do
  if tmux -L "$sock" capture-pane -p -t small | grep -qF "EXITED rc="; then break; fi
  sleep 0.05
done
small=$(tmux -L "$sock" capture-pane -p -J -t small)
if ! grep -qF "Sorry, but you cannot run this program in full screen mode remotely!" <<<"$small" ||
  ! grep -qF "EXITED rc=0" <<<"$small"; then
  echo "a 60 x 20 terminal was not refused:" >&2
  echo "$small" >&2
  exit 1
fi
echo "ok"
