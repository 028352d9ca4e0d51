#!/bin/bash
# Runs inside its own virtual display (xvfb-run): starts the player, waits until its log shows
# a line matching PATTERN (or a number of seconds when PATTERN is a number), then captures the
# player's window as PNG and ends the player.
# usage: capture.sh PLAYER OUT.png LOG PATTERN|SECONDS [TIMEOUT_SECONDS]
set -u
player=$1 out=$2 log=$3 until=$4 timeout=${5:-30}
"$player" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
if [[ $until =~ ^[0-9.]+$ ]]; then
    sleep "$until"
else
    for _ in $(seq 1 $((timeout * 10))); do
        grep -q -- "$until" "$log" && break
        kill -0 "$pid" 2>/dev/null || { echo "the player ended early"; exit 1; }
        sleep 0.1
    done
    grep -q -- "$until" "$log" || { echo "no '$until' in the log within ${timeout}s"; exit 1; }
    sleep 1.5 # the frame after the change is painted (the pages' first frame can take a while under load)
fi
window=$(xdotool search --name '^ZelvaniPlayer$' 2>/dev/null | head -n1)
[ -n "$window" ] || { echo "no ZelvaniPlayer window"; exit 1; }
# Under load the first frame can come late: capture until the window shows something.
for _ in $(seq 1 20); do
    import -window "$window" "$out"
    [ "$(convert "$out" -format '%[fx:maxima]' info:)" != "0" ] && exit 0
    sleep 0.5
done
echo "the window stayed black"
exit 1
