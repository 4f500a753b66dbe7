#!/usr/bin/env bash
# Times PICTURE of a 1920 x 1080 BMP in the BIGONE layout (box 819 x 614), from the key
# press that ends the READ before it to the picture's pixel read back from the X server:
#   - the first showing of pictures named by literal names (read ahead when the run starts),
#   - the first showing of pictures named through a variable (set just before the READ),
#   - second and later showings.
# The figures include the key's way to the program (a fraction of a millisecond).
#   scripts/timing/pictures.sh PROGRAM [SHOWINGS [OTHERS [PROGRAM OPTIONS...]]]
# SHOWINGS distinct pictures by literal names (default 30), then OTHERS (default SHOWINGS)
# through a variable and as many repeated; a battery larger than the cache is, for
# instance, 1000 50. Under X already, or it starts Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
showings=${2:-30}
others=${3:-$showings}
options=("${@:4}")
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "$0" "$@"
fi
unset QT_QPA_PLATFORM
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
g++ -O2 -std=c++17 -o "$work/picture_probe" "$here/picture_probe.cpp" -lX11 -lXtst

convert -size 1920x1080 xc:'#FF0000' -type truecolor BMP3:"$work/red.bmp"
convert -size 1920x1080 xc:'#0000FF' -type truecolor BMP3:"$work/blue.bmp"
colour() { if [ $(($1 % 2)) -eq 0 ]; then echo red; else echo blue; fi; }
# Distinct files (copies, so distinct inodes) for the first showings.
for i in $(seq 0 $((showings - 1))); do cp "$work/$(colour "$i").bmp" "$work/lit$i.bmp"; done
# The colours alternate through the whole run.
for i in $(seq 0 $((others - 1))); do cp "$work/$(colour $((i + showings))).bmp" "$work/var$i.bmp"; done

# Made ahead as an experiment's media are: files written within two seconds of their reading
# are read once more at their showing, to tell them from a rewrite the file times miss.
sleep 2.5

{
  echo "FORMAT BIGONE"
  echo "SAVE ready.txt go"
  echo "WAIT 3"  # time for the pictures to be read ahead
  for i in $(seq 0 $((showings - 1))); do echo "READ 30"; echo "PICTURE lit$i.bmp"; done
  for i in $(seq 0 $((others - 1))); do echo "SET n var$i.bmp"; echo "READ 30"; echo "PICTURE %n"; done
  for i in $(seq 0 $((others - 1))); do echo "READ 30"; echo "PICTURE $(colour $((i + showings + others))).bmp"; done
  echo "WAIT 1"  # the last picture stays up to be seen
  echo "HALT"
} > "$work/pic.lst"

(cd "$work" && exec "$program" "${options[@]}" pic.lst) >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 200); do [ -f "$work/ready.txt" ] && break; sleep 0.05; done
sleep 3.5
# The repeated pictures are shown once before their timed showings.
"$work/picture_probe" $((showings + 2 * others)) > "$work/ms.txt"
wait "$pid" || true
pid=

stats() {  # median and 95th percentile of numbers, or what went wrong
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "no data"; exit }
    m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.95 + 0.999)]; if (p == "") p = v[NR]
    printf "median %.2f ms, 95th percentile %.2f ms, max %.2f ms (n = %d)\n", m, p, v[NR], NR }'
}
report() {  # label, first line, count
  echo -n "$1: "
  sed -n "$2,$(($2 + $3 - 1))p" "$work/ms.txt" | grep -v timeout | stats
  local lost
  lost=$(sed -n "$2,$(($2 + $3 - 1))p" "$work/ms.txt" | grep -c timeout || true)
  [ "$lost" -eq 0 ] || echo "  ($lost showings not seen within 5 s: $(sed -n "$2,$(($2 + $3 - 1))p" "$work/ms.txt" | grep -n timeout | cut -d: -f1 | tr '\n' ' '))"
}
echo "== PICTURE of a 1920 x 1080 BMP (BIGONE, box 819 x 614): key press to the pixel on the X server"
echo "load: $(uptime | sed 's/.*load average: //')"
report "first showing, literal name (read ahead)" 1 "$showings"
report "first showing, name from a variable" $((showings + 1)) "$others"
# Of the repeated pictures, the first two are their first showings.
report "second and later showings" $((showings + others + 3)) $((others - 2))
