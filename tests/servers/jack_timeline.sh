#!/usr/bin/env bash
# Through a JACK server (dummy driver, period 64): the timeline writes each sound's onset as the
# server measured it. The frame it gives for every PLAY, slot play and STIM equals the frame at
# which a capture client on the program's output saw the first sample, exactly; the onset in
# microseconds lies just after the call on the clock the timeline counts (the server's own clock
# is turned into it); STIM's read-start counts from its sound's onset. The last click ends the
# run 20 ms after it: its onset outlasts the device's closing.
set -euo pipefail
source "$(dirname "$0")/servers.bash"
command -v jackd >/dev/null || skip "jackd is not installed"

export JACK_DEFAULT_SERVER="qelvo-$test_name-$$"
jackd -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 64 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
cleanups+=("kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null")
if ! await "'$program' --list-audio-devices 2>/dev/null | grep system:playback_1" 10; then
  cat "$work/jackd.log" >&2
  skip "jackd -d dummy did not start"
fi

# A click of 10 ms, every sample sounding, and silence between the plays.
python3 - "$work/click.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(struct.pack("<441h", *([12000] * 441)))
PY
printf 'PLAY click.wav\r\nWAIT 0.2\r\nDXSOUND click.wav /PLAY\r\nWAIT 0.2\r\nSRESPONSETIMELIMIT 0.2\r\nSTIM click.wav\r\nWAIT 0.2\r\nPLAY click.wav\r\nWAIT 0.02\r\nHALT\r\n' \
  > "$work/clicks.lst"

"$capture" "$work/capture.raw" qelvoscript:left qelvoscript:right "$work/onsets" > "$work/capture.log" 2>&1 &
capture_pid=$!
cleanups+=("kill $capture_pid 2>/dev/null; wait $capture_pid 2>/dev/null")
await "grep -q ready $work/capture.log" 10 || fail "the capture client did not start"
(cd "$work" && timeout 60 "$program" --audio-driver jack --timeline "$work/timeline.tsv" clicks.lst) \
  2> "$work/stderr" || fail "status $?: $(cat "$work/stderr")"
sleep 0.1
kill -TERM "$capture_pid"
wait "$capture_pid" || true

python3 - "$work/timeline.tsv" "$work/onsets" <<'PY' || fail "$(cat "$work/timeline.tsv")"
import csv, re, sys
rows = list(csv.DictReader(open(sys.argv[1], newline=""), delimiter="\t", quoting=csv.QUOTE_NONE))
captured = [int(line.split()[0]) for line in open(sys.argv[2]) if line.strip()]
starts = [r for r in rows if r["kind"] == "sound-start"]
problems = []
if len(starts) != 4:
    problems.append("%d sound-starts, not 4" % len(starts))
frames = []
for r in starts:
    m = re.search(r"; frame (\d+); output latency (\d+) frames = [0-9.]+ ms$", r["what"])
    if r["onset"] != "measured" or not m:
        problems.append("not measured: %r" % r)
        continue
    frames.append(int(m.group(1)))
    # The call is reported just after it is made; the sound begins a period or two later.
    ahead = int(r["onset_us"]) - int(r["monotonic_us"])
    if not -1000 <= ahead <= 50000:
        problems.append("onset %d us after the call: %r" % (ahead, r))
if frames != captured:
    problems.append("timeline frames %s, captured %s" % (frames, captured))
stim = [i for i, r in enumerate(rows) if r["kind"] == "read-start"]
if len(stim) != 1 or rows[stim[0] - 1]["kind"] != "sound-start":
    problems.append("no STIM read-start after its sound")
else:
    read, sound, timeout = rows[stim[0]], rows[stim[0] - 1], rows[stim[0] + 1]
    # Each is turned into microseconds on its own (the program's and the timeline's): the readings
    # of the two clocks and their rounding to microseconds may differ by a few.
    if abs(int(read["onset_us"]) - int(sound["onset_us"])) > 5 or "from the sound's onset at frame" not in read["what"]:
        problems.append("STIM's read-start does not count from its sound: %r %r" % (read, sound))
    if timeout["kind"] != "read-timeout" or int(timeout["onset_us"]) - int(sound["onset_us"]) < 200000 - 5:
        problems.append("STIM's time limit did not count from its sound's onset: %r %r" % (sound, timeout))
if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)
PY
echo "$test_name: passed"
