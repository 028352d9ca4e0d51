#!/bin/bash
# Starts the program as a new user, finds its window, closes it and expects exit 0.
set -u
runner=$1
closer=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
"$runner" &
pid=$!
window=""
for _ in $(seq 1 100); do
    # By process: other tests may have runner windows of their own on this display.
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "no window of the program appeared"
    kill "$pid" 2>/dev/null
    exit 1
fi
geometry=$(xdotool getwindowgeometry "$window")
title=$(xdotool getwindowname "$window")
echo "$title: $geometry"
sleep 1
"$closer" "$window"
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after its window was closed"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
code=$?
echo "exit code $code"
[ "$code" -eq 0 ] || exit 1
echo "$geometry" | grep -q 'Position: 40,40 ' || { echo "unexpected window position"; exit 1; }
echo "$geometry" | grep -q 'Geometry: 1366x820' || { echo "unexpected window size"; exit 1; }
[ "$title" = ZelvaniPlayer ] || { echo "unexpected window title '$title'"; exit 1; }
