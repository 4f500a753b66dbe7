#!/usr/bin/env bash
# Under Xvfb: a sound device, driver or record file that was asked for and cannot be had
# stops the program before its script, with a message on stderr, an error box, and status 2.
# With nothing asked for, a machine without sound runs the script silently and says so once.
set -euo pipefail
source "$(dirname "$0")/../e2e/xvfb.bash"
printf 'SAVE ran.txt yes\r\nHALT\r\n' > "$work/run.lst"
# A server name nobody runs: JACK is not there.
export JACK_DEFAULT_SERVER="qelvo-absent-$$"

refused() {  # expected words, then the options
  local says=$1
  shift
  rm -f "$work/ran.txt"
  (cd "$work" && exec timeout 60 "$program" "$@" run.lst 2> "$work/stderr") &
  pid=$!
  box=$(timeout 30 xdotool search --sync --onlyvisible --name "Qelvo Scripting" | head -n 1) || true
  [ -n "$box" ] || fail "$*: no error box"
  # The window may not take the focus at once; press until the program is gone.
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    sleep 0.2
  done
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 2 ] || fail "$*: status $status, not 2: $(cat "$work/stderr")"
  grep -q -- "$says" "$work/stderr" || fail "$*: stderr does not say \"$says\": $(cat "$work/stderr")"
  [ ! -f "$work/ran.txt" ] || fail "$*: the script ran"
}

export SDL_AUDIODRIVER=dummy
refused '"No Such Card"' --audio-driver sdl --audio-device "No Such Card"
refused "no JACK server named \"$JACK_DEFAULT_SERVER\" is running" --audio-driver jack
refused "no JACK server named \"qelvo-none-$$\" is running" --audio-driver jack --jack-server "qelvo-none-$$" --audio-device system:playback_1
refused "does not exist" --record-audio "$work/no-such-folder/mix.wav"

# Nothing asked for and no device: the script runs, silently, and the program says so once.
export SDL_AUDIODRIVER=no-such-driver
rm -f "$work/ran.txt"
(cd "$work" && timeout 60 "$program" run.lst 2> "$work/stderr") || fail "without a device: status $?"
[ -f "$work/ran.txt" ] || fail "without a device the script did not run"
[ "$(grep -c "sounds play silently" "$work/stderr")" -eq 1 ] || fail "said: $(cat "$work/stderr")"
echo "$test_name: passed"
