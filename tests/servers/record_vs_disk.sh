#!/usr/bin/env bash
# The record of the mix holds, sample for sample, what SDL's disk driver wrote out in the
# same run, and the mix itself is the tone and the loop at their levels.
set -euo pipefail
source "$(dirname "$0")/servers.bash"
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/disk.raw" timeout 60 "$program" --audio-driver sdl \
  --audio-buffer 441 --record-audio "$work/record.wav" play.lst) 2> "$work/stderr" || fail "status $?: $(cat "$work/stderr")"
if grep -v "^qelvoscript: summary: " "$work/stderr" | grep "^qelvoscript:" >/dev/null; then fail "said: $(cat "$work/stderr")"; fi
check same "$work/record.wav" "$work/disk.raw" || fail "the record differs from the device's output"
check stream "$work/record.wav" "$work" 0 || fail "the record is not the mix"
echo "$test_name: passed"
