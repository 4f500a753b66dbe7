#!/usr/bin/env bash
# Without a display nothing waits for a person: boxes say their text on stderr and close as
# their close button would, a run-ending error is said on stderr, in the event log and in
# the session record, and ends the program; a refused sound device is status 2 at once.
set -euo pipefail
program=$(realpath "$1")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
fail() { echo "headless_end: $*" >&2; exit 1; }

echo 'this is text, not a picture' > "$work/face.bmp"
printf 'TROUBLE 1\r\nMESSAGE "Press a key to begin"\r\nYESNO "Ready?"\r\nASK "Your code?" S01\r\nFORMAT nosuchlayout\r\nSAVE out.txt %%yesno %%ask\r\nPIC face.bmp\r\nSAVE out.txt late\r\n' \
  > "$work/run.lst"
status=0
(cd "$work" && timeout 60 "$program" run.lst) 2> "$work/err.txt" || status=$?
[ "$status" -ne 124 ] || fail "the program waited for a person (timed out)"
[ "$status" -eq 1 ] || fail "status $status, not 1 (ended by an error); stderr: $(cat "$work/err.txt")"
err=$(cat "$work/err.txt")
for said in 'information box "Information" answered OK: Press a key to begin' \
            'question box "Confirm" answered No: Ready?' \
            'input box "May I ask..." answered with its default "S01": Your code?' \
            'error box "Error" answered Ignore: ' \
            'run ended by an error: Cannot show the picture file face.bmp' \
            '(file run.lst, line 7)' \
            'summary: records 1 to out.txt' \
            'summary: ended ended by an error: Cannot show the picture file face.bmp'; do
  grep -qF -- "$said" <<< "$err" || fail "stderr does not say: $said"$'\n'"$err"
done
# No: the answer of the closed question; S01: the default of the input box; Ignore: the run went on.
[ "$(cat "$work/out.txt")" = $'no\tS01\t\r' ] || fail "out.txt holds $(cat -A "$work/out.txt")"
grep -q $'\trun ended by an error: Cannot show the picture file face.bmp.*(file run.lst, line 7)' "$work/TonvikEventLog.txt" \
  || fail "the event log does not end with the error: $(cat -A "$work/TonvikEventLog.txt")"
record="$work/qelvoscript-sessions.jsonl"
[ "$(wc -l < "$record")" -eq 2 ] || fail "the session record has not two lines: $(cat "$record")"
python3 - "$record" <<'PY' || fail "the session record is wrong: $(cat "$record")"
import json, sys
start, end = [json.loads(line) for line in open(sys.argv[1])]
assert start["record"] == "start" and end["record"] == "end", (start["record"], end["record"])
assert start["session"] == end["session"]
assert end["ended"]["exit_status"] == 1 and end["ended"]["how"] == "ended by an error", end["ended"]
error = end["ended"]["error"]
assert error["file"] == "run.lst" and error["line"] == 7 and "face.bmp" in error["message"], error
assert end["results"][0]["name"] == "out.txt" and end["results"][0]["records"] == 1, end["results"]
assert end["dialogs"] == 5, end["dialogs"]  # MESSAGE, YESNO, ASK, the GOTO's box, the error box
PY

# A device the command line names and that cannot be had: status 2, no box, no wait.
status=0
(cd "$work" && timeout 30 "$program" --audio-device no-such-device run.lst) 2> "$work/err2.txt" || status=$?
[ "$status" -eq 2 ] || fail "a refused device gave status $status"
grep -q 'no-such-device' "$work/err2.txt" || fail "the refusal is not said: $(cat "$work/err2.txt")"
if grep -q 'no display:' "$work/err2.txt"; then fail "a box was made for the refusal"; fi

# Nothing to run and no one to use the selection window: status 2 at once, not a wait.
mkdir "$work/empty"
status=0
(cd "$work/empty" && timeout 30 "$program") 2> "$work/err3.txt" || status=$?
[ "$status" -eq 2 ] || fail "no script offscreen gave status $status"
grep -q 'the selection window cannot be used' "$work/err3.txt" || fail "no script offscreen said: $(cat "$work/err3.txt")"
echo "headless_end: passed"
