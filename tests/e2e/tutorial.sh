#!/usr/bin/env bash
# The tutorial works as written: from a source folder where scripts/run-example has built the
# program, its commands (the path, the sounds, the script, the check, the dry run) are run
# exactly as the page gives them, and each does what the page says.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "tutorial: $*" >&2; exit 1; }

# Where scripts/run-example leaves the program; no other qelvoscript is on the path.
mkdir -p "$work/src/build/release"
ln -s "$program" "$work/src/build/release/qelvoscript"
! command -v qelvoscript >/dev/null || fail "a qelvoscript is on the path already: $(command -v qelvoscript)"

# The indented blocks of a section, by its number: "block N K" prints the K-th block of section N.
block() {
  /usr/bin/python3 "$source_dir/tests/e2e/doc_block.py" "$source_dir/docs/tutorial.md" "## $1." "$2"
}

cd "$work/src"
{ block 0 1; block 1 1; echo "cat > pitch.lst <<'SCRIPT'"; block 2 1; echo "SCRIPT"
  echo "status=0; $(block 3 1) > '$work/check.out' 2> '$work/check.err' || status=\$?; echo \$status > '$work/check.status'"
  echo "$(block 4 1) 2> '$work/simulate.err'"; } > "$work/steps.sh"
[ "$(block 3 1)" = "qelvoscript --check --seed 1 pitch.lst" ] || fail "the page's check is not where it was: $(block 3 1)"
timeout 120 bash -e "$work/steps.sh" > "$work/steps.log" 2>&1 || fail "the tutorial's commands failed: $(cat "$work/steps.log" "$work"/*.err)"
[ "$(cat "$work/check.status")" -eq 0 ] || fail "the check found something: $(cat "$work/check.out" "$work/check.err")"
grep -q "0 findings in 1 script file" "$work/check.err" || fail "the check said: $(cat "$work/check.err")"
grep -q "READs: *20 answered, 0 timed out" "$work/simulate.err" || fail "the dry run said: $(cat "$work/simulate.err")"
echo "tutorial: passed"
