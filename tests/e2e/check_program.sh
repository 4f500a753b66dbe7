#!/usr/bin/env bash
# qelvoscript --check end to end: no display, no sound device, real decoding, and the exit statuses.
set -euo pipefail
program=$(realpath "$1")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing to show on and nothing to play to: the check must need neither.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export SDL_AUDIODRIVER=none-such
fail() { echo "check_program: $*" >&2; exit 1; }

mkdir -p "$work/exp/Sounds"
sox -n -r 44100 -c 2 "$work/exp/Sounds/Tone.wav" synth 0.25 sine 440
sox -n -r 22050 -c 1 "$work/exp/slow.wav" synth 1.5 sine 440
convert -size 4x3 xc:red "$work/exp/face.bmp"
# A WAV header that claims 4 GB of samples, and a bitmap that claims 100000 x 100000 pixels.
{ printf 'RIFF\xf4\xff\xff\xffWAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00'
  printf 'data\xf0\xff\xff\xff'; head -c 400 /dev/zero; } > "$work/exp/huge.wav"
{ printf 'BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\xa0\x86\x01\x00\xa0\x86\x01\x00\x01\x00\x18\x00'
  head -c 24 /dev/zero; } > "$work/exp/huge.bmp"

printf 'FORMAT 2 | PIC face.bmp | PIC FACE.BMP\r\nSTIM sounds\\tone.wav | READ 2\r\nCALL RUN sub.lst\r\nIF %%R = 1 THEN GOTO END\r\n:END\r\n' > "$work/exp/main.lst"
printf ':RUN\r\nTEXT /P T 75 "Press a key" /S | WAIT 0.5\r\nCALL RUN sub.lst\r\nEXIT\r\n' > "$work/exp/sub.lst"

# A clean battery (it calls itself, too): status 0, nothing on stdout.
status=0
out=$(cd "$work" && timeout 60 "$program" --check exp/main.lst 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "clean script: status $status: $out $(cat "$work/err")"
[ -z "$out" ] || fail "clean script printed: $out"
grep -q "0 findings in 2 script files" "$work/err" || fail "summary: $(cat "$work/err")"

# The check writes nothing anywhere: not beside the scripts, not in a fresh home or temporary
# folder, and not the toolkit's runtime folder when XDG_RUNTIME_DIR is not set.
mkdir "$work/home" "$work/tmp"
before=$(cd "$work" && find . | sort)
(cd "$work" && env -u XDG_RUNTIME_DIR HOME="$work/home" TMPDIR="$work/tmp" timeout 60 "$program" --check exp/main.lst \
  >/dev/null 2>&1) || fail "clean script with a fresh home: status $?"
after=$(cd "$work" && find . | sort)
[ "$before" = "$after" ] || fail "the check made files: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"

printf 'PICTUR face.bmp\r\nSTIM slow.wav\r\nPLAY huge.wav | PIC huge.bmp\r\nPLAY gone.wav\r\nGOTO NOWHERE\r\nPIC %%FACE\r\n' > "$work/exp/bad.lst"
status=0
out=$(cd "$work/exp" && timeout 60 "$program" --check bad.lst 2>/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "faulty script: status $status"
expect() { grep -qF -- "$1" <<<"$out" || fail "missing: $1 in: $out"; }
expect 'bad.lst:1: unknown command word "PICTUR": the command does nothing; did you mean PICTURE?'
expect 'bad.lst:2: sound file "slow.wav" (22050 Hz, 1 channel, 1.500 s) is converted to the device rate of 44100 Hz'
expect 'bad.lst:3: sound file "huge.wav" does not decode: it is truncated'
expect '2 channels, 24347.887 s'
expect 'bad.lst:3: picture file "huge.bmp" does not decode: it claims 100000 x 100000 pixels'
expect 'bad.lst:4: sound file "gone.wav" does not exist'
expect 'bad.lst:5: label :NOWHERE is not defined in bad.lst'
expect 'bad.lst:6: not checked: picture name built from variables: %FACE'
[ "$(sort -s -t: -k2,2n <<<"$out")" = "$out" ] || fail "findings not in line order: $out"

# The device rate decides which sounds are converted.
out=$(cd "$work/exp" && timeout 60 "$program" --check --audio-rate 22050 bad.lst 2>/dev/null) || true
grep -q 'slow.wav.*converted' <<<"$out" && fail "--audio-rate 22050 still converts slow.wav"

# Bad input ends cleanly: a binary file, a 1 GB sparse file, a script that is not there.
head -c 65536 "$program" > "$work/binary.lst"  # a program: binary, with NUL bytes
printf 'TEXT fine\r\n' > "$work/big.lst"
truncate -s 1G "$work/big.lst"
for f in binary.lst big.lst; do
  status=0
  (cd "$work" && timeout 60 "$program" --check "$f" >/dev/null 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$f: status $status"
done
status=0
(cd "$work" && timeout 30 "$program" --check missing.lst >/dev/null 2>"$work/err") || status=$?
[ "$status" -eq 2 ] || fail "missing script: status $status"
grep -q "missing.lst" "$work/err" || fail "missing script: no message"
status=0
timeout 30 "$program" --check >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--check without a script: status $status"
# Both modes at once would do only one: a bad command line, and nothing is checked or run.
status=0
out=$(cd "$work/exp" && timeout 30 "$program" --check --simulate bad.lst 2>"$work/err") || status=$?
[ "$status" -eq 2 ] || fail "--check --simulate: status $status"
[ -z "$out" ] && grep -q -- "one at a time" "$work/err" || fail "--check --simulate: $out $(cat "$work/err")"
echo "check_program: passed"
