#!/usr/bin/env bash
# --pilot under X: the real window shows the layout and the picture while the simulated
# subject answers READ and ASK; the files go to the output folder and nothing beside the
# script changes; --pilot-speed shortens the waits; the halt key, a signal and closing the
# window end a pilot as they end a run; without a display --pilot is refused with status 2.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"

# A 16 x 16 picture of one colour, (200, 30, 40).
/usr/bin/python3 - "$work/red.bmp" <<'PY'
import struct, sys
w = h = 16
row = bytes([40, 30, 200]) * w + b"\0" * ((4 - w * 3 % 4) % 4)
pixels = row * h
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
cat > "$work/run.lst" <<'SCRIPT'
FORMAT 1
PIC red.bmp
SAVE ready.txt 1
READ 20
SAVE results.txt %R %RT
ASK "Code?" S00
SAVE results.txt %ask
WAIT 4
HALT
SCRIPT
before=$(ls "$work")

# The colour at the middle of the screen, as "r g b".
centre_colour() {
  /usr/bin/python3 - <<'PY'
from Xlib import X, display
d = display.Display()
root = d.screen().root
g = root.get_geometry()
img = root.get_image(g.width // 2, g.height // 2, 1, 1, X.ZPixmap, 0xffffffff)
b, gr, r = img.data[0], img.data[1], img.data[2]
print(r, gr, b)
PY
}
await_out_ready() {
  for _ in $(seq 1 300); do
    [ -s "$1/ready.txt" ] && { sleep 0.5; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the pilot ended before it was ready"
    sleep 0.1
  done
  fail "the pilot never got ready"
}
await_end() {  # $1: the status expected
  local status=0
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the pilot did not end"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq "$1" ] || fail "the pilot ended with status $status, not $1: $(cat "$work/err.txt")"
}

# 1. A whole pilot: the subject answers after 1.5 s, the screen shows the picture meanwhile.
(cd "$work" && exec "$program" --pilot --subject "rt=1.5,0 keys=7 keys" --subject "ask=Anna M, S2" \
   --simulate-out "$work/out" run.lst) 2> "$work/err.txt" &
pid=$!
await_out_ready "$work/out"
timeout 20 xdotool search --sync --onlyvisible --name ' - PILOT$' > /dev/null || fail "no window's caption says PILOT"
[ "$(centre_colour)" = "200 30 40" ] || fail "the screen does not show the picture: $(centre_colour)"
await_end 0
results=$(tr -d '\r' < "$work/out/results.txt")
# The subject's key, on the real clock: 1.5 s and what the machine took to deliver it.
[ "$(sed -n 1p <<< "$results" | cut -f1)" = 7 ] || fail "the READ was not answered by the subject: $(cat -A "$work/out/results.txt")"
rt=$(sed -n 1p <<< "$results" | cut -f2)
/usr/bin/python3 -c "import sys; sys.exit(0 if 1.5 <= float('$rt') < 2.5 else 1)" || fail "the subject's RT was $rt, not 1.5"
[ "$(sed -n 2p <<< "$results")" = $'Anna\tM\tS2\t' ] || fail "ASK was not answered: $(cat -A "$work/out/results.txt")"
[ "$(ls "$work" | grep -v -e '^err.txt$' -e '^out$')" = "$before" ] || fail "written beside the script: $(ls "$work")"
grep -q '"mode":"pilot"' "$work/out/qelvoscript-sessions.jsonl" || fail "no pilot session record in the output folder"
grep -q '^qelvoscript: pilot: READs 1 answered, 0 timed out' "$work/err.txt" \
  || fail "the pilot's report: $(cat "$work/err.txt")"

# 2. Ten times faster: the 1.5 s answer and the WAIT 4 take a tenth; RT counts on the fast clock.
rm -rf "$work/out2"
start=$(date +%s%N)
(cd "$work" && timeout 60 "$program" --pilot --pilot-speed 10 --subject "rt=1.5,0 keys=7 keys" \
   --simulate-out "$work/out2" run.lst) 2> "$work/err.txt" || fail "--pilot-speed 10: status $?: $(cat "$work/err.txt")"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$(tr -d '\r' < "$work/out2/results.txt" | sed -n 1p | cut -f1)" = 7 ] || fail "--pilot-speed: $(cat -A "$work/out2/results.txt")"
rt=$(tr -d '\r' < "$work/out2/results.txt" | sed -n 1p | cut -f2)
/usr/bin/python3 -c "import sys; sys.exit(0 if 1.5 <= float('$rt') < 2.5 else 1)" || fail "--pilot-speed 10: RT $rt"
[ "$elapsed_ms" -lt 5000 ] || fail "--pilot-speed 10 took $elapsed_ms ms for 5.5 s of waits"

# 3. Ended by the halt key, by closing the window and by SIGTERM while the subject takes its time.
for how in halt close term; do
  rm -rf "$work/out3"
  (cd "$work" && exec "$program" --pilot --subject "rt=60,0" --simulate-out "$work/out3" run.lst) 2> "$work/err.txt" &
  pid=$!
  await_out_ready "$work/out3"
  win=$(timeout 20 xdotool search --sync --onlyvisible --name 'PILOT' | head -n 1)
  [ -n "$win" ] || fail "$how: no window says PILOT"
  case $how in
    halt) xdotool windowfocus --sync "$win" key underscore; await_end 3 ;;
    close) close_window "$win"; await_end 3 ;;
    term) kill -TERM "$pid"; await_end 143 ;;
  esac
  grep -q '"record":"end"' "$work/out3/qelvoscript-sessions.jsonl" || fail "$how: the session record was not completed"
  [ ! -e "$work/out3/results.txt" ] || fail "$how: a record was written for a READ never answered"
done

# 4. No display: refused at once.
status=0
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 20 "$program" --pilot run.lst) 2> "$work/err.txt" || status=$?
[ "$status" -eq 2 ] || fail "--pilot offscreen: status $status"
grep -q -- '--pilot needs a display' "$work/err.txt" || fail "--pilot offscreen said: $(cat "$work/err.txt")"
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --pilot run.lst) 2> "$work/err.txt" || status=$?
[ "$status" -eq 2 ] || fail "--pilot without DISPLAY: status $status"
echo "$test_name: passed"
