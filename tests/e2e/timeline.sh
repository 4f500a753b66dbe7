#!/usr/bin/env bash
# --timeline: the dry run writes one line per event into its output folder on virtual time, and
# the pandas code of "The timeline beside a result file" gives back every RT the results hold; a
# pipe is refused with status 2; a run ended by a signal ends its timeline with run-end.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "timeline: $*" >&2; exit 1; }
/usr/bin/python3 -c "import pandas" 2>/dev/null || fail "python3-pandas is not installed (scripts/install-deps)"

# The first indented block under a heading of a page.
block() {
  /usr/bin/python3 "$source_dir/tests/e2e/doc_block.py" "$@"
}

mkdir "$work/pitch"
cd "$work/pitch"
for tone in low high ready; do sox -n -r 44100 -b 16 -c 1 "$tone.wav" synth 0.5 sine 500; done
block "$source_dir/docs/tutorial.md" "## 2." > pitch.lst
"$program" --simulate --seed 1 --subject "rt=2.5,0.5 keys=12 ask=007" --timeline "$work/elsewhere/timeline.tsv" \
  --simulate-out "$work/out" pitch.lst 2> "$work/sim.err" || fail "the dry run: $(cat "$work/sim.err")"
[ ! -e "$work/elsewhere" ] || fail "the dry run wrote outside its output folder"
grep -q "^timeline: $work/out/timeline.tsv$" "$work/sim.err" || fail "the report names no timeline: $(cat "$work/sim.err")"
cd "$work/out"
[ -s timeline.tsv ] && [ -s pitch-results.txt ] || fail "the dry run wrote: $(ls)"

{ block "$source_dir/docs/reference.md" "## Reading the results"
  echo
  block "$source_dir/docs/reference.md" "### The timeline beside a result file"
  cat <<'PY'

assert list(timeline.columns)[:7] == ["monotonic_us", "wall_time", "kind", "what", "onset_us", "onset", "msc"]
kinds = timeline["kind"].tolist()
assert kinds[0] == "run-start" and kinds[-1] == "run-end" and kinds.count("run-end") == 1, kinds
counts = timeline["kind"].value_counts()
assert counts["read-start"] == 20 and counts["response"] + counts["read-timeout"] == 20, counts
assert counts["sound-start"] == 21, counts          # INSTRUCT, then one STIM per trial
assert counts["wait-start"] == counts["wait-end"] == 20, counts
assert counts["dialog-open"] == counts["dialog-close"] == 2, counts   # ASK and the MESSAGE
assert (timeline["msc"] == "").all()
# Every RT of the results, to the millisecond, from the onsets; a STIM's sound starts with its READ.
assert ((results["rt_us_timeline"] / 1000).round().astype(int) == (results["rt"] * 1000).round().astype(int)).all(), \
    results[["rt", "rt_us_timeline"]]
assert (results["from_stimulus_ms"] - results["rt"] * 1000).abs().max() < 0.5, results["from_stimulus_ms"]
assert (trials.loc[trials["kind"] == "read-timeout", "what"] == "t 00 3").all()
assert (trials["kind"] == "read-timeout").sum() == (results["key"] == "00").sum()
# Virtual time: the wall clock moves exactly as the monotonic column does.
wall = pd.to_datetime(timeline["wall_time"])
mono = timeline["monotonic_us"].astype("int64")
assert ((wall - wall.iloc[0]).dt.total_seconds() * 1e6 - (mono - mono.iloc[0])).abs().max() < 1
assert timeline["monotonic_us"].astype("int64").is_monotonic_increasing
print("checked", len(timeline), "timeline lines against", len(results), "records")
PY
} > check.py
/usr/bin/python3 check.py || fail "the pandas code or its checks failed"

# A pipe is refused before the run, at once: nobody may have to read it for the session to go on.
mkfifo "$work/pipe.tsv"
status=0
(cd "$work/pitch" && timeout 60 "$program" --timeline "$work/pipe.tsv" pitch.lst) 2> "$work/fifo.err" || status=$?
[ "$status" -eq 2 ] || fail "a pipe as timeline: status $status, not 2"
grep -q -- "--timeline $work/pipe.tsv: it is a pipe, not a file" "$work/fifo.err" || fail "pipe: $(cat "$work/fifo.err")"

# A signal ends a dry run that never ends: its timeline holds every event up to run-end.
printf ':A\r\nWAIT 1 | GOTO A\r\n' > "$work/pitch/loop.lst"
(cd "$work/pitch" && exec "$program" --simulate --timeline t.tsv --simulate-out "$work/out2" loop.lst) 2> "$work/sig.err" &
spid=$!
for _ in $(seq 300); do [ -s "$work/out2/t.tsv" ] && break; sleep 0.1; done
sleep 0.3
kill -TERM "$spid"
status=0
wait "$spid" || status=$?
[ "$status" -eq 143 ] || fail "SIGTERM: status $status, not 143: $(cat "$work/sig.err")"
/usr/bin/python3 - "$work/out2/t.tsv" <<'PY' || fail "the signal-ended timeline is not whole"
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert lines[-1] == "", "the last line is torn"
rows = [line.split("\t") for line in lines[1:-1]]
assert all(len(row) == 7 for row in rows)
kinds = [row[2] for row in rows]
assert kinds[0] == "run-start" and kinds[-1] == "run-end", kinds[-3:]
assert rows[-1][3] == "stopped by signal 15", rows[-1]
body = [k for k in kinds[1:-1] if k != "screen-change"]  # the program's own layout at start
assert len(body) > 100 and body[0::2].count("wait-start") == len(body[0::2]), body[:6]
assert all(k == "wait-end" for k in body[1::2]), body[:6]   # none dropped, none doubled
print("signal: ", len(rows), "lines")
PY
echo "timeline: the dry run's timeline, a pipe refused, a signal-ended run whole"
