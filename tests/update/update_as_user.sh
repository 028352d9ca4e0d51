#!/bin/bash
# Runs inside its own virtual display (xvfb-run): starts the player, waits until its log shows a
# line matching PATTERN, presses Return in its window (as a user would on the focused button),
# then waits for the player to end and exits with the player's exit code.
# usage: update_as_user.sh PLAYER LOG PATTERN [TIMEOUT_SECONDS]
set -u
player=$1 log=$2 until=$3 timeout=${4:-40}
"$player" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 $((timeout * 10))); do
    grep -q -- "$until" "$log" && break
    kill -0 "$pid" 2>/dev/null || { echo "the player ended early"; exit 90; }
    sleep 0.1
done
grep -q -- "$until" "$log" || { echo "no '$until' in the log within ${timeout}s"; kill "$pid"; exit 91; }
sleep 0.5 # the dialog's first frame and focus
window=$(xdotool search --name '^ZelvaniPlayer$' 2>/dev/null | head -n1)
[ -n "$window" ] || { echo "no ZelvaniPlayer window"; kill "$pid"; exit 92; }
xdotool key --window "$window" Return
for _ in $(seq 1 $((timeout * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the player did not exit"
    kill "$pid"
    exit 93
fi
wait "$pid"
exit $?
