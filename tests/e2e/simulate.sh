#!/usr/bin/env bash
# The dry run of the built program: headless (no display, no sound device, no Qt platform
# set), the experiment's folder left as it was, the same seed giving the same files, and
# scripts that never end stopped with a clear word.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
unset DISPLAY QT_QPA_PLATFORM SDL_AUDIODRIVER

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/exp"
cp "$source_dir/examples/"* "$work/exp/"
printf 'S00\tolder record\t\r\n' > "$work/exp/results.txt"
cat > "$work/exp/two_choice.lst" <<'LST'
TROUBLE 1
ASK "Subject code?" S01 | SET SID %ASK
:TRIAL
INC N
FORMAT 2
PICTURE circle.png | PICTURE square.bmp
STIM tone.wav
SAVE results.txt %SID %N %R %RT /DATE /TIME
IF %N < 12 THEN GOTO TRIAL
PLAY missing.wav
HALT
LST
fail() { echo "simulate: $*" >&2; exit 1; }
listing() { (cd "$work/exp" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(listing)

run() {  # out-folder, then more options
  local out=$1; shift
  (cd "$work/exp" && timeout 60 "$program" --simulate --seed 5 --simulate-out "$out" "$@" two_choice.lst) \
    2> "$out.report" || { echo "status $?" >> "$out.report"; }
}
run "$work/out1"
run "$work/out2"
grep -q '^status' "$work/out1.report" && { cat "$work/out1.report" >&2; fail "the dry run failed"; }
for want in "script:         two_choice.lst" "seed:           5" "READs:          12 answered, 0 timed out" \
            "ask 1" "ended:          the script closed the window (HALT)" \
            "results.txt -> $work/out1/results.txt" "TonvikEventLog.txt -> $work/out1/TonvikEventLog.txt" \
            "two_choice.lst:10: sound file not found: missing.wav"; do
  grep -qF -- "$want" "$work/out1.report" || { cat "$work/out1.report" >&2; fail "the report lacks: $want"; }
done
[ "$(listing)" = "$before" ] || fail "the experiment's folder changed"
head -n 1 "$work/out1/results.txt" | grep -q $'^S00\tolder record\t' || fail "the old records were not kept"
[ "$(grep -c '^S01' "$work/out1/results.txt")" -eq 12 ] || fail "expected 12 records of S01"

# Apart from the date and time fields, the two runs wrote the same bytes.
mask() { sed -E 's/[0-9]{4}\\[0-9]{2}\\[0-9]{2}/DATE/g; s/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g; s/^ [0-9]\.[0-9]{14}E[-+][0-9]{4}\t/STAMP\t/' "$1"; }
for f in results.txt TonvikEventLog.txt; do
  cmp -s <(mask "$work/out1/$f") <(mask "$work/out2/$f") || fail "$f differs between two runs with one seed"
done

# An endless loop is stopped; a bad subject and a used output folder are command-line errors.
printf ':A\r\nSET X 1 | GOTO A\r\n' > "$work/exp/loop.lst"
status=0
(cd "$work/exp" && timeout 60 "$program" --simulate --max-commands 5000 --simulate-out "$work/out3" loop.lst) \
  2> "$work/loop.report" || status=$?
[ "$status" -eq 1 ] || fail "an endless loop ended with status $status"
grep -q "stopped by --max-commands 5000" "$work/loop.report" || fail "the endless loop was not reported"
for bad in "--subject rt=0" "--simulate-out $work/out1"; do
  status=0
  (cd "$work/exp" && timeout 60 "$program" --simulate $bad two_choice.lst) 2> /dev/null || status=$?
  [ "$status" -eq 2 ] || fail "$bad: status $status, not 2"
done
# A signal ends a dry run that never ends: the report still comes, with 128 + the signal.
before=$(listing)
for signal in TERM INT; do
  rm -rf "$work/out4"
  (cd "$work/exp" && exec "$program" --simulate --simulate-out "$work/out4" loop.lst) 2> "$work/sig.report" &
  spid=$!
  # The run takes signals once its output folder exists; a slow start (a loaded machine, a
  # sanitizer build) must not be mistaken for a run that ignores them.
  for _ in $(seq 300); do [ -d "$work/out4" ] && break; sleep 0.1; done
  sleep 0.3
  kill -"$signal" "$spid"
  status=0
  wait "$spid" || status=$?
  want=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$want" ] || fail "SIG$signal: status $status, not $want"
  grep -q "ended:          stopped by signal $((want - 128))" "$work/sig.report" || { cat "$work/sig.report" >&2; fail "SIG$signal: no report of the signal"; }
done
[ "$(listing)" = "$before" ] || fail "the experiment's folder changed"
echo "simulate: dry runs behaved"
