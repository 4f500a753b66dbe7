#!/usr/bin/env bash
# Faults of the display under a run that presents frames: a server that stalls (stopped for a
# while, as a covered or unmapped window on a real display never completes its frame) holds no
# command up longer than two refreshes and the frames are said not to have completed; a server
# that goes away ends the run with the session record and the timeline finished.
#   xvfb_frame_faults.sh PROGRAM SOURCE_DIR
set -euo pipefail
XVFB_SERVER_ARGS="-fakescreenfps 60"
source "$(dirname "$0")/../e2e/xvfb.bash"
# The server of this test (started by the helper for this test alone), stopped for a while below.
server=$(ps -eo pid=,args= | awk -v d="$DISPLAY" '$2 ~ /Xvfb$/ && $3 == d { print $1 }')
[ -n "$server" ] || fail "no server for $DISPLAY"
cp "$source_dir/examples/circle.png" "$source_dir/examples/square.bmp" "$work/"
{
  echo "FORMAT 2"
  for _ in $(seq 1 15); do echo "PIC circle.png 1 | PIC square.bmp 2 | WAIT 0.1"; echo "PIC square.bmp 1 | PIC circle.png 2 | WAIT 0.1"; done
  echo "HALT"
} > "$work/flip.lst"
started() {  # waits until the run's timeline has its fourth frame: the pixmaps are made by then
  for _ in $(seq 1 300); do [ "$(cat "$work/$1" 2>/dev/null | grep -c $'\tframe\t')" -ge 4 ] && return 0; sleep 0.05; done
  fail "no frames in $1"
}

(cd "$work" && exec "$program" --session-record none --timeline stall.tsv flip.lst 2> "$work/stall.err") &
pid=$!
started stall.tsv
kill -STOP "$server"; sleep 0.4; kill -CONT "$server"
status=0; wait "$pid" || status=$?; pid=
[ "$status" -eq 0 ] || fail "the stalled run ended with status $status: $(cat "$work/stall.err")"
grep -q $'\tframe\tnot seen to complete within two refreshes\t\t\t$' "$work/stall.tsv" ||
  fail "no frame said not to complete: $(grep $'\tframe\t' "$work/stall.tsv")"
grep -q '^qelvoscript: frames: .* [1-9][0-9]* not seen to complete$' "$work/stall.err" ||
  fail "the end does not count the frames not seen: $(grep frames "$work/stall.err")"
# A wait after such a frame counts from when the program stopped waiting for it: no wait is
# later than two refreshes (and the load's slack) after the change before it.
python3 - "$work/stall.tsv" <<'PY' || fail "a command waited too long for its frame"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t", quoting=csv.QUOTE_NONE))
handed = None
for r in rows:
    if r["kind"] == "screen-change": handed = int(r["monotonic_us"])
    if r["kind"] == "wait-start" and handed is not None and int(r["onset_us"]) - handed > 200_000:
        print("a WAIT began", int(r["onset_us"]) - handed, "us after its change"); sys.exit(1)
PY

# A server of this part's own, on a free display (its lock file checked, as xvfb-run does): the
# helper's server must outlive its test.
own=
for _ in $(seq 1 20); do
  n=$((100 + RANDOM % 800))
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -fakescreenfps 60 -nolisten tcp 2>/dev/null &
  own=$!
  for _ in $(seq 1 50); do xdpyinfo -display ":$n" >/dev/null 2>&1 && break 2; kill -0 "$own" 2>/dev/null || break; sleep 0.1; done
  kill "$own" 2>/dev/null || true
  own=
done
[ -n "$own" ] || fail "no X server of its own could be started"
trap 'kill "$own" 2>/dev/null || true; cleanup' EXIT
(cd "$work" && DISPLAY=":$n" exec "$program" --session-record gone.jsonl --timeline gone.tsv flip.lst 2> "$work/gone.err") &
pid=$!
started gone.tsv
kill "$own"
status=0
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the run goes on without its X server"
wait "$pid" || status=$?; pid=
[ "$status" -eq 1 ] || fail "the run without its X server ended with status $status: $(cat "$work/gone.err")"
grep -q 'Sanitizer' "$work/gone.err" && fail "the run without its X server: $(cat "$work/gone.err")"
grep -q '^qelvoscript: the X server went away; the session ends$' "$work/gone.err" || fail "not said: $(cat "$work/gone.err")"
[ "$(wc -l < "$work/gone.jsonl")" -eq 2 ] || fail "the session record has no end line"
grep -q '"how":"ended by the X server going away","exit_status":1' "$work/gone.jsonl" || fail "record: $(tail -n 1 "$work/gone.jsonl")"
tail -n 1 "$work/gone.tsv" | grep -q $'\trun-end\tended by the X server going away\t' || fail "timeline: $(tail -n 1 "$work/gone.tsv")"
echo "$test_name: passed"
