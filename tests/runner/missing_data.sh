#!/bin/bash
# A runner copied away from its data folder must fail with a clear message and code 1.
set -u
runner=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$runner" "$dir/ZelvaniPlayer"
output=$(QT_QPA_PLATFORM=offscreen "$dir/ZelvaniPlayer" 2>&1)
code=$?
echo "$output"
[ "$code" -eq 1 ] || { echo "expected exit code 1, got $code"; exit 1; }
echo "$output" | grep -q "application library is missing" || { echo "message not shown"; exit 1; }
