#!/usr/bin/env bash
# Under Xvfb with a real window manager (openbox): the framed selection window's outer
# rectangle (frame included) is 660 x 400 at 89, 206 at start-up; the stage is a full-screen
# window; FORMAT SCRIPTSELECT brings back a 660 x 400 frame with its caption on the screen;
# a real key and a real click on the stage are the responses, and a double click is one click.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps)"

wm=
stop_wm() {
  if [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null; then kill "$wm"; fi
  cleanup
}
trap stop_wm EXIT
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "the window manager did not start"

cp "$source_dir/examples/circle.png" "$source_dir/examples/square.bmp" "$work/"
cat > "$work/run.lst" <<'SCRIPT'
FORMAT 2
PICTURE circle.png | PICTURE square.bmp
SAVE ready.txt 1
READ 30
SAVE result.txt %R %RESPONSE
FORMAT SCRIPTSELECT
SAVE ready.txt 2
WAIT 4
FORMAT 4
PICTURE circle.png | PICTURE square.bmp | PICTURE circle.png | PICTURE square.bmp
SAVE ready.txt 3
READ 30
SAVE result.txt %R %RESPONSE
READ 1.5
SAVE result.txt %R %RESPONSE
HALT
SCRIPT

(cd "$work" && exec "$program") &
pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "Qelvo Script" | head -n 1)
[ -n "$wid" ] || fail "no window"

# Client rectangle from xwininfo, frame from _NET_FRAME_EXTENTS (left, right, top, bottom).
declare -A g
measure() {
  local info extents l r t b
  info=$(xwininfo -id "$wid")
  g[x]=$(awk '/Absolute upper-left X/ {print $4}' <<< "$info")
  g[y]=$(awk '/Absolute upper-left Y/ {print $4}' <<< "$info")
  g[w]=$(awk '/^ *Width:/ {print $2}' <<< "$info")
  g[h]=$(awk '/^ *Height:/ {print $2}' <<< "$info")
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<< "${extents:-0,0,0,0}"
  g[top_frame]=$t
  g[outer]="$((g[x] - l)),$((g[y] - t)) $((g[w] + l + r))x$((g[h] + t + b))"
  g[state]=$(xprop -id "$wid" _NET_WM_STATE 2>/dev/null || true)
}
# The frame arrives after the window is shown: wait until the outer rectangle is right.
await_outer() {
  for _ in $(seq 1 50); do
    measure
    [ "${g[outer]}" = "$1" ] && [ "${g[top_frame]}" -gt 0 ] && return 0
    sleep 0.1
  done
  fail "$2: outer rectangle ${g[outer]} (client ${g[x]},${g[y]} ${g[w]}x${g[h]}, top frame ${g[top_frame]}), expected $1"
}

await_outer "89,206 660x400" "at start-up"
# The controls stand in the client area, inside the frame: the first file of the list
# (12, 158), then Start (12, 256; 61 x 20).
xdotool mousemove $((g[x] + 12 + 30)) $((g[y] + 158 + 7)) click 1
sleep 0.5
xdotool mousemove $((g[x] + 12 + 30)) $((g[y] + 256 + 10)) click 1

await_ready 1
measure
[ "${g[x]},${g[y]} ${g[w]}x${g[h]}" = "0,0 1024x768" ] || fail "the stage is ${g[x]},${g[y]} ${g[w]}x${g[h]}, not the screen"
[ "${g[outer]}" = "0,0 1024x768" ] || fail "the stage has a frame: ${g[outer]}"
grep -q _NET_WM_STATE_FULLSCREEN <<< "${g[state]}" || fail "the stage is not full screen: ${g[state]}"
# Alt with a letter types nothing: the READ takes the plain key after it.
xdotool windowfocus --sync "$wid" key alt+b
sleep 0.2
xdotool key a

await_ready 2
await_outer "0,0 660x400" "after FORMAT SCRIPTSELECT"
grep -q _NET_WM_STATE_FULLSCREEN <<< "${g[state]}" && fail "the selection window is still full screen"

await_ready 3
measure
grep -q _NET_WM_STATE_FULLSCREEN <<< "${g[state]}" || fail "the second stage is not full screen: ${g[state]}"
[ "${g[outer]}" = "0,0 1024x768" ] || fail "the second stage is ${g[outer]}"
# A double click on picture 4 of layout 4 (the bottom right quarter): its first click answers
# the READ; its second press is no click, so the next READ times out.
xdotool mousemove 768 576 click --repeat 2 --delay 80 1

await_halt
[ -f "$work/result.txt" ] || fail "no result file"
# Fields are tab-terminated; RESPONSE's words are fields of their own.
expected=$'A k a 97 \n4 m 4 \n00 t 00 1.5 '
actual=$(tr -d '\r' < "$work/result.txt" | tr '\t' ' ')
[ "$actual" = "$expected" ] || fail "results: $(cat -A "$work/result.txt")"
echo "xvfb_window_manager: passed"
