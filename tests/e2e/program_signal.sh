#!/usr/bin/env bash
# A termination signal (a session that logs out, a service stop, Ctrl+C in a terminal) ends
# the program, during a run and after it; the records written before it stay.
set -euo pipefail
program=$(realpath "$1")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
fail() { echo "program_signal: $*" >&2; exit 1; }

# "during": the run waits in WAIT; "after": the run is over and the window waits.
printf 'SAVE out.txt started\r\nWAIT 60\r\nSAVE out.txt late\r\n' > "$work/during.lst"
printf 'SAVE out.txt started\r\n' > "$work/after.lst"
for case in during after; do
  for signal in TERM INT; do
    rm -f "$work/out.txt"
    (cd "$work" && exec "$program" "$case.lst") >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do [ -s "$work/out.txt" ] && break; sleep 0.1; done
    [ -s "$work/out.txt" ] || fail "$case: the script did not start"
    sleep 0.5
    kill -"$signal" "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "$case: SIG$signal did not end the program"
    wait "$pid" 2>/dev/null || true
    pid=
    [ "$(cat "$work/out.txt")" = $'started\t\r' ] || fail "$case: out.txt holds $(cat -A "$work/out.txt")"
  done
done
# "busy": a loop that never waits, at troubleshooting level 1. One signal ends it at its next
# command, and the event log gets the entries it held and the signal's own entry, last.
printf 'TROUBLE 1\r\nSAVE out.txt started\r\n:LOOP\r\nINC N | GOTO LOOP\r\n' > "$work/busy.lst"
for signal in TERM INT; do
  rm -f "$work/out.txt" "$work/TonvikEventLog.txt"
  (cd "$work" && exec "$program" busy.lst) >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do [ -s "$work/out.txt" ] && break; sleep 0.1; done
  [ -s "$work/out.txt" ] || fail "busy: the script did not start"
  sleep 0.5
  kill -"$signal" "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "busy: one SIG$signal did not end the program"
  wait "$pid" 2>/dev/null || true
  pid=
  number=$(kill -l "$signal")
  last=$(tail -n 1 "$work/TonvikEventLog.txt" | tr -d '\r')
  [[ "$last" == *"halt by signal $number"* ]] || fail "busy: the event log ends with: $last"
  grep -q "INC N" "$work/TonvikEventLog.txt" || fail "busy: the held entries are missing"
done
echo "program_signal: passed"
