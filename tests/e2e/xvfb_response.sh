#!/usr/bin/env bash
# Under Xvfb: two pictures and a TEXTPICT choice; READ waits for a real X key press and real
# clicks; R, RT and RESPONSE are written with SAVE and checked in the result file.
set -euo pipefail
source "$(dirname "$0")/xvfb.bash"
cp "$source_dir/examples/circle.png" "$source_dir/examples/square.bmp" "$work/"
# Each READ is announced in ready.txt, so input is sent only while the READ waits.
cat > "$work/choice.lst" <<'SCRIPT'
FORMAT 2
PICTURE circle.png | PICTURE square.bmp
TEXTPICT 2 "B?"
SAVE ready.txt 1
READ 30
SAVE result.txt %R %RT %RESPONSE
SAVE ready.txt 2
READ 30
SAVE result.txt %R %RT %RESPONSE
SAVE ready.txt 3
READ 30
SAVE result.txt %R %RT %RESPONSE
HALT
SCRIPT

# The marker SAVE before each READ must not wait for the disk: input follows it by 0.3 s, and
# on a loaded disk a flush may take longer than that.
(cd "$work" && exec "$program" --no-sync-results choice.lst) &
pid=$!


wid=$(timeout 30 xdotool search --sync --onlyvisible --name "Qelvo Script" | head -n 1)
[ -n "$wid" ] || fail "no window"

await_ready 1
xdotool windowfocus --sync "$wid" key a
await_ready 2
# The TEXTPICT box over picture 2 (right half of the screen, layout 2).
xdotool mousemove 768 384 click 1
await_ready 3
# Picture 1 (left half).
xdotool mousemove 256 384 click 1

await_halt

[ -f "$work/result.txt" ] || fail "no result file"
mapfile -t lines < <(tr -d '\r' < "$work/result.txt")
[ "${#lines[@]}" -eq 3 ] || fail "expected 3 records, got: $(cat -A "$work/result.txt")"
check() {
  local line=$1 r=$2 response=$3
  IFS=$'\t' read -r -a f <<< "$line"
  [ "${f[0]}" = "$r" ] || fail "R is '${f[0]}', expected '$r' in: $line"
  [[ "${f[1]}" =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "RT '${f[1]}' is no number in: $line"
  # Input came at least 0.3 s after the READ began, and long before its 30 s limit.
  awk -v rt="${f[1]}" 'BEGIN { exit !(rt >= 0.25 && rt < 20) }' || fail "RT ${f[1]} is implausible in: $line"
  local rest="${f[*]:2}"
  [ "$rest" = "$response" ] || fail "RESPONSE is '$rest', expected '$response' in: $line"
}
check "${lines[0]}" A "k a 97"
check "${lines[1]}" 2 "t 2"
check "${lines[2]}" 1 "m 1"
echo "xvfb_response: passed"
