#!/usr/bin/env bash
# Under Xvfb, real X input on the text boxes and a long box: a right click on the large text box
# opens no menu, so the next click on a picture and the next key still answer their READs; a
# right click on a picture text box is a press on it. An ASK box with a 120-word prompt lies
# wholly on the screen, and a typed "ä" is stored as the byte a key "ä" gives (E4).
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
cp "$source_dir/examples/circle.png" "$source_dir/examples/square.bmp" "$work/"
prompt=$(for i in $(seq 1 120); do printf 'word%d ' "$i"; done)
cat > "$work/boxes.lst" <<SCRIPT
FORMAT 2
PICTURE circle.png | PICTURE square.bmp
TEXTPICT 1 "abcdefghijklmnop"
TEXT /P T 100 /P H 20 /P L 5 /P W 40 "Read this, then answer." /S
SAVE ready.txt 1
READ 10
SAVE result.txt %R %RESPONSE
SAVE ready.txt 2
READ 10
SAVE result.txt %R %RESPONSE
SAVE ready.txt 3
READ 10
SAVE result.txt %R %RESPONSE
SAVE ready.txt 4
ASK "$prompt" x
SAVE result.txt %ask
SAVE ready.txt 5
READ 10
SAVE result.txt %R
HALT
SCRIPT

# "ä" gets a key of its own in the server's map before the program starts. Otherwise xdotool maps
# a spare key to it for each press and takes the mapping back at once, and a loaded program that
# reads the press after the mapping went back sees a key with no character.
/usr/bin/python3 - <<'PY'
from Xlib import XK, display
d = display.Display()
first = d.display.info.min_keycode
rows = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
spare = max(first + i for i, syms in enumerate(rows) if not any(syms))
d.change_keyboard_mapping(spare, [(XK.string_to_keysym("adiaeresis"), XK.string_to_keysym("Adiaeresis"))])
d.sync()
PY
(cd "$work" && exec "$program" --no-sync-results boxes.lst) &
pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "Qelvo Script" | head -n 1)
[ -n "$wid" ] || fail "no window"

# The large box covers the top fifth of the screen's left part, above the pictures.
await_ready 1
xdotool mousemove 200 60 click 3
sleep 0.3
xdotool mousemove 768 384 click 1
await_ready 2
xdotool mousemove 200 60 click 3
sleep 0.3
xdotool windowfocus --sync "$wid" key a
await_ready 3
# The picture text box over picture 1 (left half, below the large box).
xdotool mousemove 256 500 click 3
await_ready 4
box=$(timeout 30 xdotool search --sync --onlyvisible --name "^May I ask\.\.\.\$" | head -n 1)
[ -n "$box" ] || fail "no ASK box"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
  fail "the ASK box reaches off the screen: ${WIDTH}x${HEIGHT} at $X,$Y"
[ "$HEIGHT" -gt 120 ] || fail "the ASK box is too low for a wrapped prompt: ${WIDTH}x${HEIGHT}"
xdotool windowfocus --sync "$box" type --delay 50 'Bär'
sleep 0.2
xdotool key Return
await_ready 5
xdotool windowfocus --sync "$wid" type --delay 50 'ä'

await_halt
[ -f "$work/result.txt" ] || fail "no result file"
expected=$'2\tm\t2\t\r\nA\tk\ta\t97\t\r\n1\tt\t1\t\r\nB\xe4r\t\r\n\xe4\t\r\n'
actual=$(cat "$work/result.txt"; echo .)
[ "${actual%.}" = "$expected" ] || fail "results: $(cat -A "$work/result.txt")"
echo "xvfb_text_boxes: passed"
