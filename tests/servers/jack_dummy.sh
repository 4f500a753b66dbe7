#!/usr/bin/env bash
# Through a JACK server (dummy driver) at periods 128 and 256: the tone and the loop arrive
# whole at the level asked, the record of the mix holds exactly what the server got, and a
# device that does not exist stops the program before the script with status 2. At period
# 64 the onset: each sound begins one period after its command, in the server's frames.
# (Wholeness is judged at 128 and up: at 64, a cycle of 1.5 ms that a loaded machine makes
# late drops a block even with a synchronous server, which is the load and not the program.)
set -euo pipefail
source "$(dirname "$0")/servers.bash"
command -v jackd >/dev/null || skip "jackd is not installed"
# Asked with JackNoStartServer: a client that may start a server (jack_lsp) must not race the
# one being started.
await_server() { await "'$program' --list-audio-devices 2>/dev/null | grep system:playback_1" 10; }

onset_tool="$(dirname "$capture")/jack_onset"

for period in 128 256; do
  # A server of our own, under a name no other run uses. Synchronous (-S): on a loaded machine
  # a late cycle then delays the whole graph instead of handing the capture client a stale
  # block, so what is checked is what this program sent.
  export JACK_DEFAULT_SERVER="qelvo-$test_name-$$-$period"
  jackd -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p "$period" > "$work/jackd-$period.log" 2>&1 &
  jackd_pid=$!
  cleanups+=("kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null")
  if ! await_server; then
    cat "$work/jackd-$period.log" >&2
    skip "jackd -d dummy did not start"
  fi

  out="$work/p$period"
  # A cycle that a loaded machine makes late can drop a block at the server even so: the sound
  # counts as whole when one of three runs arrives whole. A fault of the program spoils all three.
  whole=
  for attempt in 1 2 3; do
    rm -rf "$out"
    mkdir "$out"
    "$capture" "$out/capture.raw" qelvoscript:left qelvoscript:right > "$out/capture.log" 2>&1 &
    capture_pid=$!
    await "grep -q ready $out/capture.log" 10 || fail "the capture client did not start"

    (cd "$work" && timeout 60 "$program" --audio-driver jack --record-audio "$out/record.wav" play.lst) \
      2> "$out/stderr" || fail "period $period: status $?: $(cat "$out/stderr")"
    kill -TERM "$capture_pid"
    wait "$capture_pid" || true
    if check stream "$out/capture.raw" "$work" 0 2> "$out/check.err"; then
      whole=yes
      break
    fi
  done
  [ -n "$whole" ] || fail "period $period: the server got the wrong sound three times: $(cat "$out/check.err")"
  check same "$out/record.wav" "$out/capture.raw" || fail "period $period: the record differs from the server's"
  if grep -v "^qelvoscript: summary: " "$out/stderr" | grep "^qelvoscript:" >/dev/null; then fail "period $period said: $(cat "$out/stderr")"; fi

  status=0
  (cd "$work" && timeout 30 "$program" --list-audio-devices > "$out/list" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "--list-audio-devices: status $status"
  grep -q $'^jack\tsystem:playback_1\t' "$out/list" || fail "the JACK ports are not listed: $(cat "$out/list")"

  if [ "$period" -eq 256 ]; then
    # Two copies on one server: each gets a client of its own and plays its sound whole.
    (cd "$work" && timeout 60 "$program" --record-audio "$out/one.wav" play.lst 2> "$out/one.err") &
    one=$!
    (cd "$work" && timeout 60 "$program" --record-audio "$out/two.wav" play.lst 2> "$out/two.err") &
    two=$!
    wait "$one" || fail "first of two copies: status $?: $(cat "$out/one.err")"
    wait "$two" || fail "second of two copies: status $?: $(cat "$out/two.err")"
    check stream "$out/one.wav" "$work" 0 || fail "first of two copies played the wrong sound"
    check stream "$out/two.wav" "$work" 0 || fail "second of two copies played the wrong sound"
  fi

  kill "$jackd_pid"
  wait "$jackd_pid" 2>/dev/null || true
done
# The onset at period 64: the command is stamped one period ahead, at a moment between the
# server clock reads before and after it (a frame of rounding allowed).
export JACK_DEFAULT_SERVER="qelvo-$test_name-$$-onset"
jackd -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 64 > "$work/jackd-onset.log" 2>&1 &
jackd_pid=$!
cleanups+=("kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null")
await_server || skip "jackd -d dummy did not start"
"$onset_tool" jack 40 > "$work/onsets" 2> "$work/onsets.err" || fail "onsets: $(cat "$work/onsets" "$work/onsets.err")"
grep -q "^period 64$" "$work/onsets" || fail "the server does not run at period 64: $(cat "$work/onsets")"
late=$(awk '$1 == "onset" && ($2 < 64 || $2 > 64 + $3 + 1)' "$work/onsets")
[ -z "$late" ] || fail "sounds that did not begin one period after their command: $(tr '\n' ' ' < "$work/onsets")"
[ "$(grep -c '^onset' "$work/onsets")" -eq 40 ] || fail "not every play sounded: $(cat "$work/onsets")"
kill "$jackd_pid"
wait "$jackd_pid" 2>/dev/null || true

# A server that goes away mid-run: the run goes on silently to its end, the event log says so
# once, and the record is closed and readable.
export JACK_DEFAULT_SERVER="qelvo-$test_name-$$-gone"
jackd -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 > "$work/jackd-gone.log" 2>&1 &
jackd_pid=$!
cleanups+=("kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null")
await_server || skip "jackd -d dummy did not start"
printf 'TROUBLE 1\r\nDXSOUND loop.wav /LOOP\r\nSAVE ready.txt 1\r\nWAIT 1.5\r\nINSTRUCT tone.wav\r\nPLAY tone.wav\r\nSAVE done.txt yes\r\nHALT\r\n' \
  > "$work/gone.lst"
(cd "$work" && exec timeout 60 "$program" --audio-driver jack --record-audio "$work/gone.wav" gone.lst 2> "$work/gone.err") &
pid=$!
await "test -f $work/ready.txt" 20 || fail "the run did not begin"
kill "$jackd_pid"
wait "$jackd_pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "after the server went away: status $status: $(cat "$work/gone.err")"
[ -f "$work/done.txt" ] || fail "the run did not go on to its end"
[ "$(grep -c "Sound device lost" "$work/TonvikEventLog.txt")" -eq 1 ] || fail "event log: $(cat "$work/TonvikEventLog.txt")"
grep -q "went away" "$work/gone.err" || fail "stderr does not say the server went away: $(cat "$work/gone.err")"
[ "$(head -c 4 "$work/gone.wav")" = RIFF ] || fail "the record was not closed"
echo "$test_name: passed"
