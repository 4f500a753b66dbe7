#!/usr/bin/env bash
# A PulseAudio server killed while SDL plays into it: the run goes on silently to its end, says
# once on stderr that the sound server went away and once in the event log that the sound
# device was lost, and the record is closed and readable.
set -euo pipefail
source "$(dirname "$0")/servers.bash"
start_pulseaudio
pactl load-module module-null-sink sink_name=gone > /dev/null
pactl set-default-sink gone

printf 'TROUBLE 1\r\nDXSOUND loop.wav /LOOP\r\nSAVE ready.txt 1\r\nWAIT 3\r\nINSTRUCT tone.wav\r\nPLAY tone.wav\r\nSAVE done.txt yes\r\nHALT\r\n' \
  > "$work/gone.lst"
(cd "$work" && SDL_AUDIODRIVER=pulseaudio exec timeout 60 "$program" --audio-driver sdl --audio-buffer 1024 \
  --record-audio "$work/gone.wav" gone.lst 2> "$work/gone.err") &
pid=$!
await "test -f $work/ready.txt" 20 || fail "the run did not begin: $(cat "$work/gone.err")"
pulseaudio --kill
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "after the server went away: status $status: $(cat "$work/gone.err")"
[ -f "$work/done.txt" ] || fail "the run did not go on to its end"
[ "$(grep -c "Sound device lost" "$work/TonvikEventLog.txt")" -eq 1 ] || fail "event log: $(cat "$work/TonvikEventLog.txt")"
[ "$(grep -c "went away" "$work/gone.err")" -eq 1 ] || fail "stderr does not say once that the server went away: $(cat "$work/gone.err")"
[ "$(head -c 4 "$work/gone.wav")" = RIFF ] || fail "the record was not closed"
echo "$test_name: passed"
