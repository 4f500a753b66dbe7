#!/usr/bin/env bash
# The example script runs offscreen to its end, and the program ends by itself.
set -euo pipefail
program=$(realpath "$1")
# Run alone (not from scripts/test), the sanitizer build still ignores third-party leaks.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"
source_dir=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/examples/." "$work/"

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
start=$(date +%s)
status=0
(cd "$work" && timeout 90 "$program" demo.lst) || status=$?
if [ "$status" -ne 0 ]; then
  echo "example_offscreen: the program ended with status $status (124: it did not end by itself)" >&2
  exit 1
fi
# The demo pauses about 11 s in all; far longer means a wait did not end on time.
elapsed=$(( $(date +%s) - start ))
if [ "$elapsed" -gt 60 ]; then
  echo "example_offscreen: took $elapsed s" >&2
  exit 1
fi
echo "example_offscreen: ran to its end in $elapsed s"
