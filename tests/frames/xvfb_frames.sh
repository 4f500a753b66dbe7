#!/usr/bin/env bash
# Under Xvfb's fake refresh clock (60 Hz): the stage's frames against a probe that reads the
# screen as fast as the server answers. Every change is seen whole (never one picture box new
# and the other old), never before the onset the timeline recorded for its frame and within a
# refresh after it; the onsets lie on the refresh counter's grid; a READ after a change counts
# from its frame's onset. On a screen the program cannot present to, --vsync on refuses to run
# and auto says so once and paints as before.
#   xvfb_frames.sh PROGRAM SOURCE_DIR FRAME_PROBE
set -euo pipefail
probe=$(realpath "$3")
XVFB_SERVER_ARGS="-fakescreenfps 60"
source "$(dirname "$0")/../e2e/xvfb.bash"

# Solid pictures: box 1 red or green, box 2 blue or yellow.
python3 - "$work" <<'PY'
import struct, sys
def bmp(name, rgb, w=64, h=48):
    row = bytes([rgb[2], rgb[1], rgb[0]]) * w
    data = (row + b'\0' * ((4 - len(row) % 4) % 4)) * h
    open(f"{sys.argv[1]}/{name}", 'wb').write(b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54)
        + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)
for n, c in [('red', (255, 0, 0)), ('blue', (0, 0, 255)), ('green', (0, 255, 0)), ('yellow', (255, 255, 0))]:
    bmp(n + '.bmp', c)
PY
# Both boxes change in each line; SET and a jump between the changes do not part them.
{
  echo "FORMAT 2"
  for _ in $(seq 1 12); do
    echo "PIC red.bmp 1 | SET x 1 | PIC blue.bmp 2 | WAIT 0.06"
    echo "PIC green.bmp 1 | PIC yellow.bmp 2 | READ 0.06"
  done
  echo "HALT"
} > "$work/flip.lst"

"$probe" 30 384 256 768 > "$work/probe.txt" &
probe_pid=$!
sleep 0.3
(cd "$work" && timeout 60 "$program" --timeline timeline.tsv --session-record record.jsonl flip.lst 2> "$work/run.err") ||
  fail "status $?: $(cat "$work/run.err")"
kill "$probe_pid" 2>/dev/null || true
wait "$probe_pid" 2>/dev/null || true

grep -q '^qelvoscript: frames: [0-9]* shown on the display.s refresh' "$work/run.err" ||
  fail "no count of frames at the end: $(cat "$work/run.err")"
grep -q '"vsync":"on"' "$work/record.jsonl" || fail "the session record does not say vsync on: $(tail -n 1 "$work/record.jsonl")"

python3 - "$work" <<'PY' || fail "the frames are wrong (see above)"
import csv, sys
work = sys.argv[1]
rows = list(csv.DictReader(open(f"{work}/timeline.tsv"), delimiter="\t", quoting=csv.QUOTE_NONE))
frames = [r for r in rows if r["kind"] == "frame"]
bad = []
if len(frames) != 24:
    bad.append(f"{len(frames)} frames for 24 changes")
unseen = [r for r in frames if r["onset"] != "measured" or not r["msc"]]
if unseen:
    bad.append(f"frames without a measured onset and MSC: {unseen}")
    frames = [r for r in frames if r not in unseen]
onsets = [int(r["onset_us"]) for r in frames]
mscs = [int(r["msc"]) for r in frames]
# On the grid: Xvfb's fake counter is its clock in refreshes of 1000000 / 60 whole microseconds,
# rounded, and the server tells both of one reading: an onset that is the server's time of the
# refresh has exactly its MSC (an onset taken when the notice arrived, or when the frame was
# sent, would not). A late timer on a loaded machine moves both alike.
if any(b <= a for a, b in zip(mscs, mscs[1:])):
    bad.append(f"the MSCs do not rise: {mscs}")
elif len(frames) > 2:
    interval = (onsets[-1] - onsets[0]) / (mscs[-1] - mscs[0])
    if not 16_000 < interval < 17_400:
        bad.append(f"one refresh lasts {interval:.0f} us")
    off = [(o, m) for o, m in zip(onsets, mscs) if (o + 16666 // 2) // 16666 != m]
    if off:
        bad.append(f"onsets that are not the server's time of their MSC: {off}")
# A READ or WAIT after a change counts from its frame's onset.
for before, after in zip(rows, rows[1:]):
    if before["kind"] == "frame" and after["kind"] in ("read-start", "wait-start") and after["onset_us"] != before["onset_us"]:
        bad.append(f"{after['kind']} at {after['onset_us']}, its frame's onset {before['onset_us']}")
starts = [r for r in rows if r["kind"] == "read-start"]
if len(starts) != 12:
    bad.append(f"{len(starts)} READs")
# What the probe saw: each change whole, not before its onset, within a refresh after it.
colours = {("ff0000", "0000ff"), ("00ff00", "ffff00")}
sights = []
for line in open(f"{work}/probe.txt"):
    us, a, b = line.split()
    if (a, b) in colours:
        sights.append(int(us))
    elif a in ("ff0000", "00ff00") or b in ("0000ff", "ffff00"):
        bad.append(f"a partial frame seen at {us}: {a} {b}")
if len(sights) != len(onsets):
    bad.append(f"the probe saw {len(sights)} changes, the timeline has {len(onsets)} frames")
for seen, onset in zip(sights, onsets):
    if not onset <= seen < onset + 16_700:
        bad.append(f"a change seen at {seen}, its frame's onset {onset}")
for b in bad:
    print("xvfb_frames:", b)
sys.exit(1 if bad else 0)
PY

# A screen of depth 16: no frames can be presented to it.
printf 'FORMAT 1\r\nPIC red.bmp\r\nWAIT 0.1\r\nHALT\r\n' > "$work/one.lst"
shallow() { xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x16" "$@"; }
status=0
(cd "$work" && shallow timeout 60 "$program" --vsync on --session-record none one.lst 2> "$work/on.err") || status=$?
[ "$status" -eq 2 ] || fail "--vsync on without presenting ended with status $status: $(cat "$work/on.err")"
grep -q '^.*: --vsync on: .*cannot be shown on the display.s refresh$' "$work/on.err" ||
  fail "--vsync on without presenting says: $(cat "$work/on.err")"
(cd "$work" && shallow timeout 60 "$program" --session-record auto.jsonl one.lst 2> "$work/auto.err") ||
  fail "auto without presenting: status $?: $(cat "$work/auto.err")"
[ "$(grep -c -- '--vsync auto:' "$work/auto.err")" -eq 1 ] || fail "auto does not say once that it paints: $(cat "$work/auto.err")"
grep -q '"vsync":"off"' "$work/auto.jsonl" || fail "the session record does not say vsync off"
grep -q '^qelvoscript: frames:' "$work/auto.err" && fail "auto without presenting counts frames"
# No display at all: on cannot be had either; auto says nothing, as nothing is shown.
status=0
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 60 "$program" --vsync on --session-record none one.lst 2> "$work/none.err") || status=$?
[ "$status" -eq 2 ] || fail "--vsync on without a display ended with status $status: $(cat "$work/none.err")"
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 60 "$program" --session-record none one.lst 2> "$work/quiet.err") ||
  fail "auto without a display: status $?"
grep -q -- '--vsync' "$work/quiet.err" && fail "auto without a display speaks of vsync: $(cat "$work/quiet.err")"
echo "$test_name: passed"
