#!/usr/bin/env bash
# Under Xvfb, real X input in the dialogs: the Abort/Ignore box closed through the window
# protocol (what a close button sends) and by Escape goes on as Ignore; in YESNO, Tab to No
# and Enter answers no, and a plain Enter answers yes.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"

cat > "$work/boxes.lst" <<'SCRIPT'
SAVE ready.txt 1
GOTO . missing1.lst
SAVE result.txt ignored1
SAVE ready.txt 2
GOTO . missing2.lst
SAVE result.txt ignored2
SAVE ready.txt 3
YESNO "Tab and Enter?"
SAVE result.txt %yesno
SAVE ready.txt 4
YESNO "Enter?"
SAVE result.txt %yesno
HALT
SCRIPT

(cd "$work" && exec "$program" boxes.lst) &
pid=$!

# The box of the given caption, once it is shown; the box is modal, so it has the focus.
await_box() {
  local id
  id=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$id" ] || fail "no box '$1' at step $2"
  sleep 0.3
  echo "$id"
}

await_ready 1
box=$(await_box Error 1)
close_window "$box"
await_ready 2
box=$(await_box Error 2)
xdotool windowfocus --sync "$box" key Escape
await_ready 3
box=$(await_box Confirm 3)
xdotool windowfocus --sync "$box" key Tab
sleep 0.2
xdotool key Return
await_ready 4
box=$(await_box Confirm 4)
xdotool windowfocus --sync "$box" key Return

await_halt
expected=$'ignored1 \nignored2 \nno \nyes '
actual=$(tr -d '\r' < "$work/result.txt" | tr '\t' ' ')
[ "$actual" = "$expected" ] || fail "results: $(cat -A "$work/result.txt")"
echo "xvfb_dialogs: passed"
