#!/usr/bin/env bash
# Two JACK servers under names of their own: --jack-server NAME plays into the one named and
# lists its ports, JACK_DEFAULT_SERVER picks the other as libjack does, the option wins over
# the variable, and a name no server has is said by its name.
set -euo pipefail
source "$(dirname "$0")/servers.bash"
command -v jackd >/dev/null || skip "jackd is not installed"
one="qelvo-$test_name-$$-one"
two="qelvo-$test_name-$$-two"
# One after the other, each given time to answer on a loaded machine.
for name in "$one" "$two"; do
  jackd -S -n "$name" -d dummy -r 44100 -p 256 > "$work/jackd-$name.log" 2>&1 &
  cleanups+=("kill $! 2>/dev/null; wait $! 2>/dev/null")
  await "'$program' --jack-server '$name' --list-audio-devices 2>/dev/null | grep -q system:playback_1" 20 ||
    skip "jackd -n $name -d dummy did not start: $(cat "$work/jackd-$name.log")"
done

# Plays play.lst on server $1 (the capture client there) with the program's options after it.
play_on() {
  local server=$1 out="$work/$2"
  shift 2
  mkdir -p "$out"
  JACK_DEFAULT_SERVER=$server "$capture" "$out/capture.raw" qelvoscript:left qelvoscript:right > "$out/capture.log" 2>&1 &
  local capture_pid=$!
  await "grep -q ready $out/capture.log" 10 || fail "the capture client did not start on $server"
  (cd "$work" && timeout 60 "$program" "$@" play.lst) 2> "$out/stderr" || fail "$*: status $?: $(cat "$out/stderr")"
  kill -TERM "$capture_pid"
  wait "$capture_pid" || true
  check stream "$out/capture.raw" "$work" 0 || fail "$*: server $server got the wrong sound"
}

unset JACK_DEFAULT_SERVER
play_on "$two" option --audio-driver jack --jack-server "$two"
JACK_DEFAULT_SERVER=$one play_on "$one" variable --audio-driver jack
JACK_DEFAULT_SERVER=$one play_on "$two" both --jack-server "$two"

(cd "$work" && timeout 30 "$program" --jack-server "$two" --list-audio-devices > "$work/list" 2>&1) || fail "list: status $?"
grep -q $'^jack\tsystem:playback_1\tJACK server "'"$two"'"' "$work/list" || fail "the list does not name the server: $(cat "$work/list")"

# A name no server has (a run that asks for it stops: device_refused.sh): the list says which
# name was tried.
(cd "$work" && timeout 30 "$program" --jack-server "qelvo-none-$$" --list-audio-devices > "$work/none" 2> "$work/none.err") || true
! grep -q $'^jack\t' "$work/none" || fail "an absent server has ports: $(cat "$work/none")"
grep -q "jack: no JACK server named \"qelvo-none-$$\" is running" "$work/none.err" || fail "an absent server: $(cat "$work/none.err")"
echo "$test_name: passed"
