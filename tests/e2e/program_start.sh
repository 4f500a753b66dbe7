#!/usr/bin/env bash
# How the program starts: default.lst, a relative name with a folder part, and bad options.
set -euo pipefail
program=$(realpath "$1")
# Run alone (not from scripts/test), the sanitizer build still ignores third-party leaks.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
fail() { echo "program_start: $*" >&2; exit 1; }

# No argument: default.lst in the current folder runs at once, and HALT ends the program.
mkdir "$work/a"
printf 'SAVE out.txt %%InitialScript\r\nHALT\r\n' > "$work/a/default.lst"
(cd "$work/a" && timeout 30 "$program") || fail "default.lst: status $?"
[ "$(cat "$work/a/out.txt")" = $'default.lst\t\r' ] || fail "default.lst wrote: $(cat -A "$work/a/out.txt")"

# A relative name with a folder part is taken from the start folder; its folder becomes current.
mkdir -p "$work/b/sub"
printf 'SAVE out.txt ran\nHALT\n' > "$work/b/sub/run1.lst"
(cd "$work/b" && timeout 30 "$program" 'sub\run1.lst') || fail "sub\\run1.lst: status $?"
[ -f "$work/b/sub/out.txt" ] || fail "sub\\run1.lst did not run in its own folder"

# A bad option or value is refused with status 2 and a message, before any window.
for args in "--bogus" "--seed x" "--audio-rate" "--attenuator loud"; do
  status=0
  # shellcheck disable=SC2086
  msg=$(timeout 10 "$program" $args 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "'$args' gave status $status"
  [ -n "$msg" ] || fail "'$args' gave no message"
done
timeout 10 "$program" --help | grep -q -- "--audio-buffer" || fail "--help does not list the options"
echo "program_start: passed"
