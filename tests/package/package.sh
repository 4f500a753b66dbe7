#!/usr/bin/env bash
# The Debian package of this build, unpacked into a scratch root (never installed into the
# machine): the installed program answers --help and --version, runs the example script
# from the installed documentation, opens a script through the desktop entry; the manual
# page, desktop entry and MIME type are valid; lintian finds no error.
#   package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp}"
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
}
deb=$(ls "$work"/out/*.deb)
root="$work/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/qelvoscript"
[ -x "$program" ] || { echo "package: no usr/bin/qelvoscript in $deb" >&2; exit 1; }

for f in usr/share/man/man1/qelvoscript.1.gz usr/share/applications/qelvoscript.desktop \
         usr/share/mime/packages/qelvoscript.xml usr/share/icons/hicolor/scalable/apps/qelvoscript.svg \
         usr/share/doc/qelvoscript/copyright usr/share/doc/qelvoscript/changelog.gz \
         usr/share/doc/qelvoscript/README.md usr/share/doc/qelvoscript/examples/demo.lst; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
# The whole documentation folder, so that every link of the installed README leads somewhere.
for page in "$source_dir"/docs/*.md; do
  [ -f "$root/usr/share/doc/qelvoscript/docs/$(basename "$page")" ] || fail "the package lacks docs/$(basename "$page")"
done
while read -r link; do
  [ -f "$root/usr/share/doc/qelvoscript/$link" ] || fail "the installed README links to $link, which is not installed"
done < <(grep -o '](docs/[^)#]*' "$source_dir/README.md" | cut -c3- | sort -u)

# --help, --version and the manual page
help=$(timeout 10 "$program" --help) || fail "--help failed"
grep -q -- "--version" <<<"$help" || fail "--help does not list --version"
about=$(timeout 10 "$program" --version) || fail "--version failed"
version=$(head -n 1 <<<"$about")
grep -q "GPL-2.0-or-later" <<<"$about" || fail "--version does not name the licence: $about"
project_version=$(sed -n 's/^project(qelvoscript VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ "$version" =~ ^qelvoscript\ ${project_version//./\\.}\ \(revision\ ([^ ]+)\)$ ]] ||
  fail "--version says \"$version\", not the project version $project_version and a revision"
revision=${BASH_REMATCH[1]:-}
if git -C "$source_dir" rev-parse >/dev/null 2>&1; then
  expected=$(git -C "$source_dir" describe --always --tags)
  [ "${revision%-dirty}" = "$expected" ] || fail "--version names revision $revision, the tree is at $expected"
fi
man="$work/qelvoscript.1"
zcat "$root/usr/share/man/man1/qelvoscript.1.gz" >"$man"
while read -r option; do
  grep -q -- "${option//-/\\\\-}" "$man" || fail "the manual page does not describe $option"
done < <(grep -o -- '^  --[a-z-]*' <<<"$help" | tr -d ' ')
warnings=$(groff -man -ww -z "$man" 2>&1) || true
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"

# The licence: the full text in the source tree, a machine-readable copyright file that names
# it and the licence of every library the program is linked with.
cmp -s "$source_dir/LICENSE" /usr/share/common-licenses/GPL-2 || fail "LICENSE is not the GPL version 2"
copyright="$root/usr/share/doc/qelvoscript/copyright"
head -n 1 "$copyright" | grep -q '^Format: .*copyright-format/1.0/$' || fail "the copyright file is not machine-readable"
grep -q '^License: GPL-2+$' "$copyright" || fail "the copyright file does not give GPL-2+"
while read -r needed; do
  owner=$(dpkg -S "*/$needed" 2>/dev/null | head -n 1 | cut -d: -f1)
  case $owner in
    libqt6*) word="Qt 6" ;; libsdl2*) word="SDL 2" ;; libjack*) word="JACK" ;; libc6*) word="GNU C library" ;;
    libstdc++*|libgcc*|libasan*|libubsan*) word="GCC runtime" ;; libglx*|libopengl*) word="libglvnd" ;;
    libfreetype*) word="FreeType" ;; libx11*|libxi*) word="libX11, libXi" ;;
    libemf2svg*) word="libemf2svg" ;; libwmf*) word="libwmf" ;; *) word=${needed%%.so*} ;;
  esac
  grep -q -- "$word" "$copyright" || fail "the copyright file does not name the licence of $needed ($owner)"
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

# The example script, from the installed documentation folder.
status=0
(cd "$work" && timeout 90 "$program" "$root/usr/share/doc/qelvoscript/examples/demo.lst") || status=$?
[ "$status" -eq 0 ] || fail "the installed example ended with status $status"

# Desktop entry and MIME type: valid, and .lst (never .txt) is ours.
desktop-file-validate "$root/usr/share/applications/qelvoscript.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
grep -q '^MimeType=text/x-qelvoscript;$' "$root/usr/share/applications/qelvoscript.desktop" ||
  fail "the desktop entry does not open text/x-qelvoscript"
cp -r "$root/usr/share/mime" "$work/mime"
update-mime-database "$work/mime" 2>"$work/mime.log" || fail "update-mime-database: $(cat "$work/mime.log")"
grep -q ':text/x-qelvoscript:\*\.lst$' "$work/mime/globs2" || fail "*.lst is not text/x-qelvoscript"
if grep ':text/x-qelvoscript:' "$work/mime/globs2" | grep -qv ':\*\.lst$'; then
  fail "the MIME type claims more than *.lst: $(grep ':text/x-qelvoscript:' "$work/mime/globs2")"
fi

# A double click: the launcher expands the Exec line's %f to a name with blanks and bytes
# that are not UTF-8; the script runs from its own folder and writes its result there.
folder="$work/$(printf 'Test runs \xe9t\xe9')"
mkdir -p "$folder"
script="$folder/$(printf 'session 1 \xe9.lst')"
printf 'SAVE result.txt opened\r\nHALT\r\n' >"$script"
if command -v gio >/dev/null 2>&1; then
  (export PATH="$root/usr/bin:$PATH"; cd "$work" && timeout 30 gio launch "$root/usr/share/applications/qelvoscript.desktop" "$script") ||
    fail "gio launch failed"
else
  # The desktop entry's rule by hand: %f is the one local file name, as one argument.
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/qelvoscript.desktop")
  read -r -a argv <<<"$exec_line"
  for i in "${!argv[@]}"; do [ "${argv[$i]}" = "%f" ] && argv[$i]=$script; done
  (export PATH="$root/usr/bin:$PATH"; cd "$work" && timeout 30 "${argv[@]}") || fail "the Exec line failed"
fi
for _ in $(seq 1 300); do
  [ -f "$folder/result.txt" ] && break
  sleep 0.1
done
[ "$(cat "$folder/result.txt" 2>/dev/null)" = $'opened\t\r' ] ||
  fail "the script opened through the desktop entry wrote no result beside it"

# lintian: no errors (warnings are shown).
if command -v lintian >/dev/null 2>&1; then
  report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
  [ -z "$report" ] || echo "$report"
  ! grep -q '^E: ' <<<"$report" || fail "lintian finds errors"
  ! grep -E '^[EW]: .*copyright' <<<"$report" || fail "lintian finds fault with the copyright file"
else
  fail "lintian is not installed (scripts/install-deps installs it)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb") unpacks, runs and passes its checks"
