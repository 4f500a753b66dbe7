#!/usr/bin/env bash
# Through a PulseAudio server of our own, by SDL's pulseaudio driver: a pipe sink writes
# what the server plays into a FIFO (a null sink's monitor loses data under load; the pipe
# sink does not). The tone and the loop must arrive whole at the level asked, and the record
# of the mix must hold the same sound.
set -euo pipefail
source "$(dirname "$0")/servers.bash"
start_pulseaudio

mkfifo "$work/sink.fifo"
cat "$work/sink.fifo" > "$work/capture.raw" &
cat_pid=$!
cleanups+=("kill $cat_pid 2>/dev/null")
pactl load-module module-pipe-sink sink_name=pipe file="$work/sink.fifo" format=float32le rate=44100 channels=2 \
  use_system_clock_for_timing=yes > /dev/null
pactl set-default-sink pipe

# At 256 frames SDL's pulse stream underruns on a loaded machine (gaps of 63 frames, see
# docs/performance.md); 1024 frames is what such a machine keeps whole.
(cd "$work" && SDL_AUDIODRIVER=pulseaudio timeout 60 "$program" --audio-driver sdl --audio-buffer 1024 \
  --record-audio "$work/record.wav" play.lst) 2> "$work/stderr" || fail "status $?: $(cat "$work/stderr")"
if grep -v "^qelvoscript: summary: " "$work/stderr" | grep "^qelvoscript:" >/dev/null; then fail "said: $(cat "$work/stderr")"; fi
# What the sink still holds reaches the FIFO when the server stops.
sleep 0.5
pulseaudio --kill 2>/dev/null
wait "$cat_pid" || true

# The server converts nothing at 44.1 kHz float and full volume, but allow for its float steps.
check stream "$work/capture.raw" "$work" 0.0001 || fail "the server played the wrong sound"
check stream "$work/record.wav" "$work" 0 || fail "the record is not the mix"
echo "$test_name: passed"
