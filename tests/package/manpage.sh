#!/usr/bin/env bash
# The manual page tool refuses a reference whose command-line table and --help disagree,
# and names the option; on the real reference it succeeds.
#   manpage.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
tool="$build/qelvo_manpage"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "manpage: $*" >&2
  failures=$((failures + 1))
}

"$tool" "$source_dir/docs/reference.md" "$work/ok.1" || fail "the tool refuses the reference as it is"
# Markdown links read as their text on paper, with the page they lead to.
! grep -n '](' "$work/ok.1" || fail "the manual page shows markdown links"
grep -q 'see Dry run;' "$work/ok.1" || fail "a link to a section does not read as its text"
grep -q 'see sound.md' "$work/ok.1" || fail "a link to a page does not name the page"
printf '## Command line\n\nSee [a](x.md#y), [b](#c), [x.md](x.md), [options] and a[1] then [z](z.md).\n' >"$work/links.md"
sed -n '/^| option/,/^$/p' "$source_dir/docs/reference.md" >>"$work/links.md"
"$tool" "$work/links.md" "$work/links.1" || fail "the tool refuses a reference with links"
grep -q '^See a (x.md), b, x.md, \[options\] and a\[1\] then z (z.md)\.$' "$work/links.1" ||
  fail "links are not turned into text: $(grep '^See' "$work/links.1")"

# name; how the reference is spoilt; what the message must name
while IFS=';' read -r name edit mentions; do
  sed -e "$edit" "$source_dir/docs/reference.md" >"$work/$name.md"
  status=0
  "$tool" "$work/$name.md" "$work/$name.1" 2>"$work/$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$name: status $status, not 1"
  grep -q -- "$mentions" "$work/$name.err" || fail "$name: the message does not name $mentions: $(cat "$work/$name.err")"
done <<'CASES'
option missing from the table;/^| `--audio-rate/d;--audio-rate is in --help but not in the command-line table
option only in the table;s/^| `--help` |/| `--fullscreen` | x |\n| `--help` |/;--fullscreen is in the command-line table
no command-line section;s/^## Command line/## Starting/;no "## Command line" section
CASES

[ "$failures" -eq 0 ] || exit 1
echo "manpage: the tool agrees with the reference and refuses a reference that disagrees"
