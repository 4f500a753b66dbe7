#!/usr/bin/env bash
# scripts/package without the tools it needs says which and from which Debian package,
# and builds nothing; without the optional checkers it says what it will not check.
#   package_tools.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$2")
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
failures=0
fail() {
  echo "package_tools: $*" >&2
  failures=$((failures + 1))
}
ln -s "$(command -v bash)" "$(command -v dirname)" "$bin/"

status=0
out=$(PATH="$bin" "$source_dir/scripts/package" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "status $status without the tools, not 1"
grep -q 'without dpkg-shlibdeps (Debian package dpkg-dev)' <<<"$out" || fail "no word of dpkg-shlibdeps: $out"
grep -q 'without cmake (Debian package cmake)' <<<"$out" || fail "no word of cmake: $out"

for tool in cmake ninja dpkg-deb dpkg-shlibdeps gzip; do ln -s "$(command -v "$tool")" "$bin/"; done
status=0
out=$(PATH="$bin" "$source_dir/scripts/package" --check-tools 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "status $status with every required tool"
grep -q 'lintian not found (Debian package lintian)' <<<"$out" || fail "no word of lintian: $out"
grep -q 'desktop-file-validate not found (Debian package desktop-file-utils)' <<<"$out" ||
  fail "no word of desktop-file-validate: $out"

[ "$failures" -eq 0 ] || exit 1
echo "package_tools: missing tools are named with their packages"
