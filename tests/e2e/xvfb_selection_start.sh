#!/usr/bin/env bash
# Under Xvfb: the program starts with the selection window; a real click on a script in the
# file list previews it, a click on Start runs it in the folder the lists show, and its
# HALT ends the program.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
printf 'SAVE started.txt %%me\r\nHALT\r\n' > "$work/chosen.lst"

(cd "$work" && exec "$program") &
pid=$!
timeout 30 xdotool search --sync --onlyvisible --name "Qelvo Script" >/dev/null || fail "no window"
sleep 0.5
# No window manager: the window stands at its designed place (89, 206). The first file of
# the list (12, 158 in the window), then Start (12, 256; 61 x 20).
xdotool mousemove $((89 + 12 + 30)) $((206 + 158 + 7)) click 1
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended on the preview click"
[ ! -f "$work/started.txt" ] || fail "the click ran the script"
xdotool mousemove $((89 + 12 + 30)) $((206 + 256 + 10)) click 1

for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "HALT did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
[ -f "$work/started.txt" ] || fail "Start did not run the script"
grep -q "chosen.lst" "$work/started.txt" || fail "the run was not the previewed script: $(cat "$work/started.txt")"
echo "xvfb_selection_start: passed"
