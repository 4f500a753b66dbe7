#!/usr/bin/env bash
# --seed random: two runs started within the same second draw different seeds, each printed
# on stderr and kept in the session record; a given seed stays what it was.
set -euo pipefail
program=$(realpath "$1")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
fail() { echo "seed_random: $*" >&2; exit 1; }

printf 'RAND 30000 | SAVE out.txt %%RAND\r\nRAND 30000 | SAVE out.txt %%RAND\r\nHALT\r\n' > "$work/run.lst"
seeds=()
for i in 1 2; do
  (cd "$work" && timeout 30 "$program" --seed random run.lst) 2> "$work/err$i.txt" || fail "run $i: status $?"
  seed=$(sed -n 's/.*--seed random: the seed is \([0-9]*\)$/\1/p' "$work/err$i.txt")
  [ -n "$seed" ] || fail "run $i printed no seed: $(cat "$work/err$i.txt")"
  seeds+=("$seed")
done
[ "${seeds[0]}" != "${seeds[1]}" ] || fail "two runs drew the same seed ${seeds[0]}"
# Both records name their seed as drawn; the draws differ between the two runs.
python3 - "$work/qelvoscript-sessions.jsonl" "${seeds[@]}" <<'PY' || fail "the record: $(cat "$work/qelvoscript-sessions.jsonl")"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
ends = [l for l in lines if l["record"] == "end"]
assert [e["seed"] for e in ends] == [int(sys.argv[2]), int(sys.argv[3])], [e["seed"] for e in ends]
assert all(e["seed_source"] == "random" for e in ends)
PY
[ "$(sed -n '1,2p' "$work/out.txt")" != "$(sed -n '3,4p' "$work/out.txt")" ] || fail "both runs drew the same numbers"

# The seed drawn repeats the run when given again.
rm "$work/out.txt"
(cd "$work" && timeout 30 "$program" --seed "${seeds[0]}" --session-record none run.lst) 2>/dev/null || fail "--seed N: status $?"
(cd "$work" && timeout 30 "$program" --seed "${seeds[0]}" --session-record none run.lst) 2>/dev/null || fail "--seed N: status $?"
[ "$(sed -n '1,2p' "$work/out.txt")" = "$(sed -n '3,4p' "$work/out.txt")" ] || fail "the same seed drew other numbers"
[ "$(grep -c '"record":"end"' "$work/qelvoscript-sessions.jsonl")" -eq 2 ] || fail "--session-record none wrote a record"
echo "seed_random: passed"
