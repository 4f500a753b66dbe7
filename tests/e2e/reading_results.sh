#!/usr/bin/env bash
# The pandas code of "Reading the results" runs as written on the file the tutorial's script
# makes (dry-run, with time-outs) and on the session record beside it: every field stays text
# ("00" stays "00"), the dates parse, and every record finds its session.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "reading_results: $*" >&2; exit 1; }
/usr/bin/python3 -c "import pandas" 2>/dev/null || fail "python3-pandas is not installed (scripts/install-deps)"

# The first indented block under a heading of a page.
block() {
  /usr/bin/python3 "$source_dir/tests/e2e/doc_block.py" "$@"
}

mkdir "$work/pitch"
cd "$work/pitch"
for tone in low high ready; do sox -n -r 44100 -b 16 -c 1 "$tone.wav" synth 0.5 sine 500; done
block "$source_dir/docs/tutorial.md" "## 2." > pitch.lst
# A slow subject: about a third of the answers come after the 3 s limit.
"$program" --simulate --seed 1 --subject "rt=2.5,0.5 keys=12 ask=007" --simulate-out "$work/out" pitch.lst \
  2> "$work/sim.err" || fail "the dry run: $(cat "$work/sim.err")"
cd "$work/out"
[ -s pitch-results.txt ] && [ -s qelvoscript-sessions.jsonl ] || fail "the dry run wrote: $(ls)"

{ block "$source_dir/docs/reference.md" "## Reading the results"
  cat <<'PY'
assert len(results) == 20, len(results)
assert (results["subject"] == "007").all(), results["subject"].unique()   # not 7
timeouts = results[results["timed_out"]]
assert len(timeouts) > 0 and (timeouts["key"] == "00").all(), results["key"].unique()
assert results["when"].notna().all() and results["when"].dt.year.min() >= 2020
assert results["rt"].dtype == float and results["rt"].between(0, 3.001).all()
assert results["session"].notna().all(), results[["when", "start", "end", "session"]]
assert (results["mode"] == "simulate").all()
print("checked", len(results), "records of session", results["session"].iloc[0])
PY
} > "$work/read.py"
/usr/bin/python3 "$work/read.py" > "$work/read.out" 2>&1 || fail "the pandas code failed: $(cat "$work/read.out")"

# A record of another width is refused, not read into the wrong columns.
printf 'x\t1\tlow\t2\t0.5\t1\t2026\\12\\22\t\r\n' >> pitch-results.txt
if /usr/bin/python3 "$work/read.py" > "$work/read2.out" 2>&1; then fail "a short record was read"; fi
grep -q "records of another width: lines \[21\]" "$work/read2.out" || fail "the short record: $(cat "$work/read2.out")"
echo "reading_results: passed ($(tail -1 "$work/read.out"))"
