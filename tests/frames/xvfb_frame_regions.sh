#!/usr/bin/env bash
# Frames presented only where they changed leave nothing stale: box 1 changes, then box 2,
# then (after another window covered the middle of the stage for a moment) box 1 goes back to
# its first picture, then one pixel of it changes, then nothing does; after each frame the whole
# screen is what the toolkit itself paints for the same stage (--vsync off); all frames but the
# first and the one after the cover were presented in part, and all completed.
#   xvfb_frame_regions.sh PROGRAM SOURCE_DIR
set -euo pipefail
XVFB_SERVER_ARGS="-fakescreenfps 60"
source "$(dirname "$0")/../e2e/xvfb.bash"

# Pictures of 16 x 12 pixels with a pattern (so that a stale band shows), and one that differs
# from the first in its last pixel only (bottom right: the last row and column of its box).
python3 - "$work" <<'PY'
import struct, sys
def bmp(name, pixel, w=16, h=12):
    rows = []
    for y in range(h):
        row = b''.join(bytes(reversed(pixel(x, y))) for x in range(w))
        rows.append(row + b'\0' * ((4 - len(row) % 4) % 4))
    data = b''.join(reversed(rows))  # bottom-up
    open(f"{sys.argv[1]}/{name}", 'wb').write(b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54)
        + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)
bmp('a.bmp', lambda x, y: (x * 16, y * 20, 200))
bmp('b.bmp', lambda x, y: (250 - x * 8, 40, y * 20))
bmp('c.bmp', lambda x, y: ((x ^ y) * 16 % 256, 120, 30))
bmp('d.bmp', lambda x, y: (10, x * 15, 255 - y * 20))
bmp('a1.bmp', lambda x, y: (255, 255, 255) if (x, y) == (15, 11) else (x * 16, y * 20, 200))
PY
{
  echo "FORMAT 2"
  echo "PIC a.bmp 1 | PIC b.bmp 2 | SAVE ready.txt 1 | WAIT 2"
  echo "PIC c.bmp 1 | SAVE ready.txt 2 | WAIT 2"
  echo "PIC d.bmp 2 | SAVE ready.txt 3 | WAIT 2"
  echo "PIC a.bmp 1 | SAVE ready.txt 4 | WAIT 2"
  echo "PIC a1.bmp 1 | SAVE ready.txt 5 | WAIT 2"
  echo "PIC a1.bmp 1 | SAVE ready.txt 6 | WAIT 2"
  echo "HALT"
} > "$work/steps.lst"
steps=6

grab() {  # the whole screen's pixels into $1
  /usr/bin/python3 - "$1" <<'PY'
import sys
from Xlib import X, display
d = display.Display()
root = d.screen().root
g = root.get_geometry()
open(sys.argv[1], 'wb').write(root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff).data)
PY
}
cover() {  # a window over the middle of the screen for a moment: what it covered is lost
  /usr/bin/python3 - <<'PY'
import time
from Xlib import X, display
d = display.Display()
s = d.screen()
w = s.root.create_window(s.width_in_pixels // 4, s.height_in_pixels // 3, s.width_in_pixels // 2, s.height_in_pixels // 3, 0,
                         s.root_depth, background_pixel=s.white_pixel, override_redirect=True)
w.map()
d.sync()
time.sleep(0.2)
w.destroy()
d.sync()
PY
}
# run NAME [ARGS]: the script, the screen grabbed after each step's frame.
run() {
  local name=$1
  shift
  rm -f "$work/ready.txt"
  (cd "$work" && exec "$program" "$@" --session-record none --timeline "$name.tsv" steps.lst 2> "$work/$name.err") &
  pid=$!
  for step in $(seq 1 "$steps"); do
    await_ready "$step"
    grab "$work/$name.$step"
    [ "$step" -ne 3 ] || cover
  done
  await_halt
}
run present --vsync on
run painted --vsync off

# Six frames: the first whole, and the one after the cover (the window lost what it showed).
grep -q "^qelvoscript: frames: 6 shown on the display.s refresh (4 only where they changed), 0 missed their refresh, 0 not seen" "$work/present.err" ||
  fail "not four of six frames presented in part: $(grep frames: "$work/present.err")"
/usr/bin/python3 - "$work" "$steps" <<'PY' || fail "the screen is not the stage (see above)"
import sys
work, steps = sys.argv[1], int(sys.argv[2])
from Xlib import display
g = display.Display().screen().root.get_geometry()
bad = []
shots = [open(f"{work}/present.{s}", 'rb').read() for s in range(1, steps + 1)]
for s in range(1, steps + 1):
    shown, painted = shots[s - 1], open(f"{work}/painted.{s}", 'rb').read()
    if shown == painted:
        continue
    stride = len(shown) // g.height
    rows = [y for y in range(g.height) if shown[y * stride:(y + 1) * stride] != painted[y * stride:(y + 1) * stride]]
    cols = [x for x in range(g.width) for y in (rows[0], rows[-1])
            if shown[y * stride + x * 4:y * stride + x * 4 + 3] != painted[y * stride + x * 4:y * stride + x * 4 + 3]]
    bad.append(f"step {s}: the screen differs from the stage in rows {rows[0]}-{rows[-1]}, columns {min(cols)}-{max(cols)}")
# Each frame completed, the one of the last step too, which is presented over one pixel.
import csv
frames = [r for r in csv.DictReader(open(f"{work}/present.tsv"), delimiter="\t", quoting=csv.QUOTE_NONE) if r["kind"] == "frame"]
if len(frames) != steps or any(r["onset"] != "measured" for r in frames):
    bad.append(f"frames without a measured onset: {frames}")
# The steps themselves: each changes the screen but the last, which changes nothing.
for s in range(1, steps - 1):
    if shots[s] == shots[s - 1]:
        bad.append(f"step {s + 1} shows what step {s} showed")
if shots[-1] != shots[-2]:
    bad.append("the last step, which changes nothing, changed the screen")
for b in bad:
    print("xvfb_frame_regions:", b)
sys.exit(1 if bad else 0)
PY
echo "$test_name: passed"
