# Sourced by the end-to-end tests that need a real X display. Expects $0 to be the test
# and "$@" its arguments (program, source folder). Re-runs the test under its own Xvfb,
# then sets: program, source_dir, work (a temporary folder), pid (to be killed on exit), fail.
program=$(realpath "$1")
source_dir=$(realpath "$2")
test_name=$(basename "$0" .sh)
# Run alone (not from scripts/test), the sanitizer build still ignores third-party leaks.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"

if [ -z "${QELVO_E2E_INNER:-}" ]; then
  export QELVO_E2E_INNER=1
  # Spread display numbers: tests run in parallel.
  # A test may give the server more arguments (XVFB_SERVER_ARGS, before sourcing this).
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24 ${XVFB_SERVER_ARGS:-}" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$test_name: $*" >&2; exit 1; }

unset QT_QPA_PLATFORM
# On X, libxkbcommon-x11 hands strndup a buffer without a terminator (within its length);
# strict string checks take that for an overflow in a library that is not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
export SDL_AUDIODRIVER=dummy

# The scripts announce each step with a field in ready.txt: wait until step $1 has begun
# (and a moment more, so that the program waits for input by then).
await_ready() {
  for _ in $(seq 1 300); do
    if [ -f "$work/ready.txt" ] && [ "$(tr -d '\r\n' < "$work/ready.txt" | tr '\t' '\n' | grep -c .)" -ge "$1" ]; then
      sleep 0.3
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before step $1"
    sleep 0.1
  done
  fail "step $1 never began"
}
# The script's HALT ends the program, with status 0.
await_halt() {
  local status=0
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "HALT did not end the program"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
# What a window manager's close button does: WM_DELETE_WINDOW through WM_PROTOCOLS.
close_window() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
msg = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
                                   data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(msg, event_mask=X.NoEventMask)
d.flush()
PY
}
