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
(cd "$work/a" && timeout 30 "$program" 2> "$work/a.err") || fail "default.lst: status $?: $(cat "$work/a.err")"
# auto found SDL's dummy output and opened it once: nothing to say.
# Nothing but the summary of the session at its end.
others=$(grep -v '^qelvoscript: ' "$work/a.err" || true)
[ -z "$others" ] || fail "default.lst said: $(cat "$work/a.err")"
grep -q '^qelvoscript: summary: ended end of script or HALT (exit status 0)' "$work/a.err" || fail "default.lst gave no summary: $(cat "$work/a.err")"
[ "$(cat "$work/a/out.txt")" = $'default.lst\t\r' ] || fail "default.lst wrote: $(cat -A "$work/a/out.txt")"

# A relative name with a folder part is taken from the start folder; its folder becomes current.
# A script named on the command line beats a default.lst in the start folder.
mkdir -p "$work/b/sub"
printf 'SAVE out.txt ran\nHALT\n' > "$work/b/sub/run1.lst"
printf 'SAVE default-ran.txt yes\r\nHALT\r\n' > "$work/b/default.lst"
(cd "$work/b" && timeout 30 "$program" 'sub\run1.lst') || fail "sub\\run1.lst: status $?"
[ -f "$work/b/sub/out.txt" ] || fail "sub\\run1.lst did not run in its own folder"
[ ! -e "$work/b/default-ran.txt" ] || fail "default.lst ran instead of the script named"

# A bad option or value is refused with status 2 and a message, before any window.
for args in "--bogus" "--seed x" "--audio-rate" "--attenuator loud" "--audio-driver alsa" "--audio-driver alsa --check x.lst"; do
  status=0
  # shellcheck disable=SC2086
  msg=$(timeout 10 "$program" $args 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "'$args' gave status $status"
  [ -n "$msg" ] || fail "'$args' gave no message"
done
# --list-audio-devices lists only outputs that open: SDL's disk driver offers its one output,
# which opens only where its file can be written. None listed: status 1 and a message saying
# why each driver has none.
mkdir -m 700 "$work/runtime"
list() {
  env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$1" JACK_DEFAULT_SERVER="qelvo-absent-$$" XDG_RUNTIME_DIR="$work/runtime" \
    timeout 30 "$program" --list-audio-devices 2> "$work/list.err"
}
status=0
out=$(list "$work/no-such-folder/out.raw") || status=$?
[ "$status" -eq 1 ] && [ -z "$out" ] || fail "--list-audio-devices with nothing that opens: status $status: $out"
grep -q ": no sound output can be opened$" "$work/list.err" || fail "no output: $(cat "$work/list.err")"
grep -q ": jack: no JACK server named \"qelvo-absent-$$\" is running$" "$work/list.err" ||
  fail "the JACK server's name is not said: $(cat "$work/list.err")"
out=$(list "$work/out.raw") || fail "--list-audio-devices with an output that opens: status $?: $(cat "$work/list.err")"
[ "$out" = $'sdl\tSystem audio output device\tSDL\'s disk driver (--audio-driver auto takes this one)' ] ||
  fail "--list-audio-devices listed: $out"

# The drivers a name may be, from the program's own table.
msg=$(timeout 10 "$program" --audio-driver alsa 2>&1) || true
grep -q 'audio-driver needs auto, jack, pipewire or sdl, not "alsa"' <<<"$msg" || fail "--audio-driver alsa said: $msg"
timeout 10 "$program" --help | grep -q -- "--audio-buffer" || fail "--help does not list the options"
echo "program_start: passed"
