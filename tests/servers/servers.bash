# Sourced by the tests that play through a real sound server. Expects "$@" to be the
# program, the source folder and the capture tool; sets program, source_dir, capture, work,
# check, fail, skip, and writes the test script and its sounds into $work.
program=$(realpath "$1")
source_dir=$(realpath "$2")
capture=${3:+$(realpath "$3")}
test_name=$(basename "$0" .sh)
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
cleanups=()
cleanup() {
  for c in "${cleanups[@]}"; do eval "$c" || true; done
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$test_name: $*" >&2; exit 1; }
# ctest counts status 77 as skipped.
skip() { echo "$test_name: SKIPPED: $*" >&2; exit 77; }
check() { python3 "$source_dir/tests/servers/soundcheck.py" "$@"; }

check make "$work"
# The tone at full level; then the loop 6 dB down, with the left ear 10 dB further down.
printf 'INSTRUCT tone.wav\r\nMONO 10 0\r\nDXSOUND loop.wav /DB -6 /LOOP\r\nWAIT 1.5\r\nDXSOUND /STOP\r\nWAIT 0.3\r\nHALT\r\n' \
  > "$work/play.lst"

# Waits up to $2 seconds for command $1 to succeed.
await() {
  for _ in $(seq 1 $(( $2 * 10 ))); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Starts a private PipeWire server (no devices, a null sink "qsink" on its own clock) at rate
# $1 and quantum $2, in a runtime folder of its own; skips the test when PipeWire or its JACK
# library is not installed. Sets XDG_RUNTIME_DIR and HOME for everything after it.
pw_jack_dir=
start_pipewire() {
  command -v pipewire >/dev/null && command -v pw-cli >/dev/null || skip "pipewire is not installed"
  for d in /usr/lib/*/pipewire-0.3/jack /usr/lib64/pipewire-0.3/jack /usr/lib/pipewire-0.3/jack; do
    [ -e "$d/libjack.so.0" ] && pw_jack_dir=$d && break
  done
  [ -n "$pw_jack_dir" ] || skip "PipeWire's JACK library (pipewire-jack) is not installed"
  pw_jack=(env "LD_LIBRARY_PATH=$pw_jack_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
  local dir="$work/pipewire-$1-$2"
  mkdir -p "$dir/home"
  mkdir -m 700 "$dir/runtime"
  export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home"
  unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
  sed -e "s/@RATE@/$1/g" -e "s/@QUANTUM@/$2/g" "$source_dir/tests/servers/pw-headless.conf" > "$dir/pipewire.conf"
  pipewire -c "$dir/pipewire.conf" > "$dir/pipewire.log" 2>&1 &
  pipewire_pid=$!
  cleanups+=("kill $pipewire_pid 2>/dev/null; wait $pipewire_pid 2>/dev/null")
  if ! await "pw-cli info 0" 10; then
    cat "$dir/pipewire.log" >&2
    skip "pipewire did not start"
  fi
}
stop_pipewire() {
  kill "$pipewire_pid" 2>/dev/null || true
  wait "$pipewire_pid" 2>/dev/null || true
}
# A program linked with libjack, run against PipeWire as pw-jack runs it: "${pw_jack[@]}" CMD.
# (env, not a shell function: started with &, $! is then the program's own process.)
pw_jack=()

# Starts a PulseAudio server of the test's own (its runtime folder, cookie and state in $work);
# skips the test when PulseAudio is not installed or does not start.
start_pulseaudio() {
  command -v pulseaudio >/dev/null || skip "pulseaudio is not installed"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export HOME="$work"
  if ! pulseaudio --daemonize=yes -n --exit-idle-time=-1 --use-pid-file=yes \
      --load=module-native-protocol-unix > "$work/pulse.log" 2>&1; then
    cat "$work/pulse.log" >&2
    skip "pulseaudio did not start"
  fi
  cleanups+=("pulseaudio --kill 2>/dev/null")
  await "pactl info" 10 || skip "pulseaudio does not answer"
}

# A sound server that goes away mid-run: runs a script that plays, loops and waits, stops the
# server with the command $1 once the run has begun, and checks that the run went on silently
# to its end (status 0), said once on stderr that the server went away and once in the event
# log that the sound device was lost, and closed its record. The program's options follow $1.
lose_server_mid_run() {
  local stop=$1 out="$work/gone"
  shift
  mkdir -p "$out"
  printf 'TROUBLE 1\r\nDXSOUND ../loop.wav /LOOP\r\nSAVE ready.txt 1\r\nWAIT 3\r\nINSTRUCT ../tone.wav\r\nPLAY ../tone.wav\r\nSAVE done.txt yes\r\nHALT\r\n' \
    > "$out/gone.lst"
  (cd "$out" && exec timeout 60 "$program" "$@" --record-audio "$out/gone.wav" gone.lst 2> "$out/gone.err") &
  local pid=$!
  await "test -f $out/ready.txt" 20 || fail "the run did not begin: $(cat "$out/gone.err")"
  eval "$stop"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "after the server went away: status $status: $(cat "$out/gone.err")"
  [ -f "$out/done.txt" ] || fail "the run did not go on to its end"
  [ "$(grep -c "Sound device lost" "$out/TonvikEventLog.txt")" -eq 1 ] || fail "event log: $(cat "$out/TonvikEventLog.txt")"
  [ "$(grep -c "went away" "$out/gone.err")" -eq 1 ] ||
    fail "stderr does not say once that the server went away: $(cat "$out/gone.err")"
  [ "$(head -c 4 "$out/gone.wav")" = RIFF ] || fail "the record was not closed"
}
