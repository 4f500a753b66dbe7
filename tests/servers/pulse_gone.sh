#!/usr/bin/env bash
# A PulseAudio server killed while SDL plays into it: the run goes on silently to its end, says
# once on stderr that the sound server went away and once in the event log that the sound
# device was lost, and the record is closed and readable.
set -euo pipefail
source "$(dirname "$0")/servers.bash"
start_pulseaudio
pactl load-module module-null-sink sink_name=gone > /dev/null
pactl set-default-sink gone

SDL_AUDIODRIVER=pulseaudio lose_server_mid_run "pulseaudio --kill" --audio-driver sdl --audio-buffer 1024
echo "$test_name: passed"
