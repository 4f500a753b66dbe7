#!/usr/bin/env bash
# The example script runs in a real window under Xvfb to its end, and the program ends by itself.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
cp -r "$source_dir/examples/." "$work/"
status=0
start=$(date +%s)
(cd "$work" && timeout 90 "$program" demo.lst) || status=$?
[ "$status" -eq 0 ] || { echo "example_xvfb: the program ended with status $status (124: it did not end by itself)" >&2; exit 1; }
echo "example_xvfb: ran to its end in $(( $(date +%s) - start )) s"
