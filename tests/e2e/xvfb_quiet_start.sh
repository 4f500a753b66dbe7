#!/usr/bin/env bash
# A normal start under X, without a sound card and without XDG_RUNTIME_DIR: nothing on stderr
# but the program's own lines. The sound library's probing and the toolkit's notes come
# through with --verbose only, and the private runtime folder the toolkit got is gone after.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
printf 'PIC %s\r\nWAIT 0.3\r\nHALT\r\n' "$source_dir/examples/square.bmp" > "$work/run.lst"
unset SDL_AUDIODRIVER XDG_RUNTIME_DIR
export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"  # the sanitizer's own summary is no start line
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
# A JACK server and a PipeWire server nobody runs: auto goes on to SDL, which finds no card.
export JACK_DEFAULT_SERVER="qelvo-absent-$$"

(cd "$work" && timeout 60 "$program" run.lst 2> "$work/quiet.err") || fail "status $?: $(cat "$work/quiet.err")"
others=$(grep -v '^qelvoscript: ' "$work/quiet.err" || true)
[ -z "$others" ] || fail "a normal start printed lines not its own: $others"
grep -q 'sounds play silently' "$work/quiet.err" || fail "the program's own note is missing: $(cat "$work/quiet.err")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left behind in the temporary folder: $(ls -A "$TMPDIR")"

(cd "$work" && timeout 60 "$program" --verbose run.lst 2> "$work/verbose.err") || fail "--verbose: status $?"
grep -q '^ALSA lib ' "$work/verbose.err" || fail "--verbose does not show the sound library's messages: $(cat "$work/verbose.err")"
echo "$test_name: passed"
