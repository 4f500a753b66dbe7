#!/usr/bin/env bash
# The example script runs in a real window under Xvfb to its end, and the program ends by itself.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"

if [ -z "${QELVO_E2E_INNER:-}" ]; then
  export QELVO_E2E_INNER=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/examples/." "$work/"
unset QT_QPA_PLATFORM
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
export SDL_AUDIODRIVER=dummy
status=0
start=$(date +%s)
(cd "$work" && timeout 90 "$program" demo.lst) || status=$?
[ "$status" -eq 0 ] || { echo "example_xvfb: the program ended with status $status (124: it did not end by itself)" >&2; exit 1; }
echo "example_xvfb: ran to its end in $(( $(date +%s) - start )) s"
