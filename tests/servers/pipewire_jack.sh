#!/usr/bin/env bash
# Through a private PipeWire server and its JACK face (PipeWire's own libjack, loaded by the
# program; no pw-jack): at quantum 256 the tone reaches the sink bit for bit and the loop
# whole and without a gap, and the record of the mix is what the sink got; at quantum 64 every
# sound begins exactly one quantum after its command. With no JACK server, --audio-driver auto
# finds PipeWire, --list-audio-devices says so, and a run plays into the sink. A server that
# goes away mid-run is said once, and the run goes on silently.
# (PipeWire has no synchronous mode and its JACK face reports no xruns: wholeness is judged by
# the captured sound, at 256, where a loaded machine drops no cycles.)
set -euo pipefail
source "$(dirname "$0")/servers.bash"
onset_tool="$(dirname "$capture")/jack_onset"
# No JACK server answers under this name, so auto goes on to PipeWire.
export JACK_DEFAULT_SERVER="qelvo-absent-$test_name-$$"

# Captures what the sink got (its monitor) while the program runs play.lst with "$@".
play_into_sink() {
  local out=$1
  shift
  mkdir -p "$out"
  "${pw_jack[@]}" "$capture" "$out/capture.raw" qsink:monitor_FL qsink:monitor_FR > "$out/capture.log" 2>&1 &
  local capture_pid=$!
  cleanups+=("kill $capture_pid 2>/dev/null")
  await "grep -q ready $out/capture.log" 10 || fail "the capture client did not start: $(cat "$out/capture.log")"
  (cd "$work" && timeout 60 "$program" "$@" --record-audio "$out/record.wav" play.lst) 2> "$out/stderr" ||
    fail "$*: status $?: $(cat "$out/stderr")"
  kill -TERM "$capture_pid"
  wait "$capture_pid" || true
  if grep -v "^qelvoscript: summary: " "$out/stderr" | grep "^qelvoscript:" >/dev/null; then fail "$* said: $(cat "$out/stderr")"; fi
  check stream "$out/capture.raw" "$work" 0 || fail "$*: the sink got the wrong sound"
  check same "$out/record.wav" "$out/capture.raw" || fail "$*: the record differs from what the sink got"
}

start_pipewire 44100 256
play_into_sink "$work/named" --audio-driver pipewire

# auto: the list says what auto takes, and a run without a driver named plays into the sink.
status=0
(cd "$work" && timeout 30 "$program" --list-audio-devices > "$work/list" 2> "$work/list.err") || status=$?
[ "$status" -eq 0 ] || fail "--list-audio-devices: status $status: $(cat "$work/list" "$work/list.err")"
grep -q $'^pipewire\tqsink:playback_FL\tPipeWire, through its JACK library (--audio-driver auto takes this one)$' "$work/list" ||
  fail "the list does not show PipeWire as what auto takes: $(cat "$work/list")"
! grep -q $'^jack\t' "$work/list" || fail "a JACK server is listed where none runs: $(cat "$work/list")"
play_into_sink "$work/auto"
# PipeWire's libjack never says that its server went away: the program notices that it is no
# longer called.
lose_server_mid_run stop_pipewire --audio-driver pipewire

start_pipewire 44100 64
"$onset_tool" pipewire 40 > "$work/onsets" 2> "$work/onsets.err" || fail "onsets: $(cat "$work/onsets" "$work/onsets.err")"
grep -q "^period 64$" "$work/onsets" || fail "the server does not run at quantum 64: $(cat "$work/onsets")"
# The command is stamped with the server's clock one quantum ahead, at a moment between the
# clock reads before and after it (a frame of rounding allowed): never earlier. On a loaded
# machine a cycle can run before a command reaches the mixer, so a few sounds come late, but
# never by more than one more quantum.
early=$(awk '$1 == "onset" && $2 < 64' "$work/onsets")
[ -z "$early" ] || fail "sounds that began before one quantum had passed: $(tr '\n' ' ' < "$work/onsets")"
late=$(awk '$1 == "onset" && $2 > 64 + $3 + 1' "$work/onsets" | wc -l)
[ "$late" -le 4 ] || fail "$late of 40 sounds did not begin one quantum after their command: $(tr '\n' ' ' < "$work/onsets")"
awk '$1 == "onset" && $2 > 128 + $3 + 1 { bad = 1 } END { exit bad }' "$work/onsets" ||
  fail "sounds more than two quanta late: $(tr '\n' ' ' < "$work/onsets")"
[ "$(grep -c '^onset' "$work/onsets")" -eq 40 ] || fail "not every play sounded: $(cat "$work/onsets")"
stop_pipewire
echo "$test_name: passed"
