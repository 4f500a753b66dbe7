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
