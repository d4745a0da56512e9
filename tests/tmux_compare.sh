# Shared by the real-terminal checks: shows a stream on a real terminal
# (tmux) and compares the pane with the screen the fake terminal drew.
# Source it, then call
#   tmux_compare <name> <width> <height> <stream> <wanted screen> <work dir> [tmux flags]
# which prints "ok   <name>" or "FAIL <name>" with the difference and
# returns 1 when they differ. One tmux server per stream, each on its own
# socket, so that one server's shutdown never meets the next one's start;
# the caller's EXIT trap calls tmux_compare_cleanup.
tmux_compare_socket=""
tmux_compare_cleanup() {
  if [ -n "$tmux_compare_socket" ]; then
    tmux -L "$tmux_compare_socket" kill-server 2> /dev/null || true
  fi
}
tmux_compare() {
  local name=$1 width=$2 height=$3 stream=$4 want=$5 work=$6
  shift 6
  local socket="tmux_check_$$_$name"
  tmux_compare_socket=$socket
  # The pane runs only cat, so no prompt shares the screen; the wait-for
  # channel says when the whole stream has been shown.
  tmux "$@" -L "$socket" -f /dev/null new-session -d -x "$width" -y "$height" \
    "cat '$stream'; tmux -L '$socket' wait-for -S shown; cat > /dev/null"
  tmux -L "$socket" wait-for shown
  # The signal can overtake the last output bytes on their way into the
  # pane: a screen that does not match yet is captured again, for at most
  # two seconds, before it counts as different. capture-pane drops
  # trailing blanks; so does the comparison.
  local same=0
  for _ in $(seq 20); do
    tmux -L "$socket" capture-pane -p > "$work/$name.pane"
    if diff <(sed 's/ *$//' "$want") <(sed 's/ *$//' "$work/$name.pane") \
        > "$work/$name.diff"; then
      same=1
      break
    fi
    sleep 0.1
  done
  tmux -L "$socket" kill-server
  tmux_compare_socket=""
  if [ "$same" = 0 ]; then
    echo "FAIL $name: the real terminal shows another screen (fake < > tmux):"
    cat "$work/$name.diff"
    return 1
  fi
  echo "ok   $name"
}
