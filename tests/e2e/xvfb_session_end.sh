#!/usr/bin/env bash
# Under Xvfb: SIGINT, SIGTERM and SIGHUP end a session as closing the window does (during a
# WAIT, a READ, a dialog, a synchronous sound and with no run going on): the event log is
# written, the rest of the script does not run, and the exit status tells how it ended.
# The halt key and a run-ending error have their own statuses.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
sox -n -r 44100 -c 1 "$work/long.wav" synth 3 sine 440 2>/dev/null || fail "sox cannot make a sound"

# run_case NAME SCRIPT ACTION EXPECTED-STATUS: runs SCRIPT in its own folder; once it has
# written ready.txt, does ACTION (a signal name, or "key X"), then waits for the end.
run_case() {
  local name=$1 script=$2 action=$3 expected=$4 dir="$work/$1"
  mkdir -p "$dir"
  cp "$work/long.wav" "$dir/"
  printf '%b' "$script" > "$dir/s.lst"
  (cd "$dir" && exec "$program" s.lst) 2> "$dir/stderr.txt" &
  pid=$!
  local i
  for i in $(seq 1 300); do
    [ -f "$dir/ready.txt" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$name: the program ended before it was ready"
    sleep 0.05
  done
  [ -f "$dir/ready.txt" ] || fail "$name: never ready"
  sleep 0.7  # the command after the SAVE is under way
  local sent=$SECONDS
  case "$action" in
    key*)
      wid=$(timeout 20 xdotool search --sync --onlyvisible --name "Qelvo Script" | head -n 1)
      xdotool windowfocus --sync "$wid" key "${action#key }" ;;
    *) kill -s "$action" "$pid" ;;
  esac
  for i in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "$name: still running 10 s after $action"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected ($(cat "$dir/stderr.txt"))"
  [ ! -f "$dir/after.txt" ] || fail "$name: the script went on after $action"
  echo "$name: status $status after $((SECONDS - sent)) s"
}

logged() {  # logged NAME TEXT: the event log of case NAME holds TEXT
  grep -q "$2" "$work/$1/TonvikEventLog.txt" 2>/dev/null || fail "$1: the event log lacks '$2'"
}

run_case wait 'TROUBLE 1\nSAVE ready.txt 1\nWAIT 60\nSAVE after.txt 1\n' TERM 143
logged wait "halt by signal 15"
logged wait "WAIT 60"
grep -q "ended by signal 15" "$work/wait/stderr.txt" || fail "wait: no word on stderr"

run_case read 'TROUBLE 1\nSAVE ready.txt 1\nREAD 60 | SAVE after.txt %R\nSAVE after.txt 2\n' INT 130
logged read "halt by signal 2"

run_case dialog 'TROUBLE 1\nSAVE ready.txt 1\nMESSAGE "Press OK"\nSAVE after.txt 1\n' HUP 129
logged dialog "halt by signal 1"

# Two dialogs on one line: the second is answered as well, and the next line does not run.
run_case dialogs 'SAVE ready.txt 1\nMESSAGE one | MESSAGE two\nSAVE after.txt 1\n' TERM 143

# The sound plays to its end (the player holds the thread). As with a click on the close
# button then, the signal is taken at the next pump: here the WAIT, which it ends.
run_case sound 'TROUBLE 1\nSAVE ready.txt 1\nINSTRUCT long.wav\nWAIT 60\nSAVE after.txt 1\n' TERM 143
logged sound "halt by signal 15"

# The script has ended and the window waits: the signal ends the program.
run_case idle 'SAVE ready.txt 1\n' TERM 143

run_case haltkey 'SAVE ready.txt 1\nREAD 60\nSAVE after.txt 1\n' "key underscore" 3

# A run-ending error is shown in a box; the signal that closes it does not hide the error.
mkdir -p "$work/error/results"
run_case error 'SAVE ready.txt 1\nSAVE results 1\nSAVE after.txt 1\n' TERM 1

run_case halt 'SAVE ready.txt 1\nWAIT 1\nHALT\nSAVE after.txt 1\n' CONT 0
echo "xvfb_session_end: passed"
