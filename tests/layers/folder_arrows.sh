#!/usr/bin/env bash
# The source tree keeps its layers; and the layer test refuses each kind of wrong arrow in a
# small tree of its own, naming the file, the line and the arrow.
set -uo pipefail
source_dir=$1
tool="$source_dir/tests/layers/folder_arrows.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "folder_arrows: $*" >&2
  exit 1
}

python3 "$tool" "$source_dir/src" || fail "the source tree has arrows the layer table does not allow (above)"

# A tree whose arrows are all allowed: down, within a folder, and the allowed sideways ones.
tree() {
  rm -rf "$work/src"
  mkdir -p "$work/src"/{engine,output,variables,presentation,platform,system,walk} \
    "$work/src"/adapters/{drivers,sdl,newsound,qt,probe,sim}
  for f in engine/A.h output/A.h variables/A.h presentation/A.h platform/A.h system/A.h walk/A.h \
    adapters/sdl/A.h adapters/newsound/A.h adapters/qt/A.h adapters/probe/A.h adapters/sim/A.h; do
    : >"$work/src/$f"
  done
  printf '#include "engine/A.h"\n#include "variables/A.h"\n#include "system/A.h"\n' >"$work/src/walk/B.cpp"
  printf '#include "adapters/sdl/A.h"\n#include "adapters/newsound/A.h"\n' >"$work/src/adapters/drivers/A.cpp"
  printf '#include "adapters/qt/A.h"\n#include "engine/A.h"\n' >"$work/src/adapters/probe/B.cpp"
  printf '#include "A.h"\n#include "output/A.h"\n#include "engine/A.h"\n' >"$work/src/output/B.cpp"
  printf '#include "platform/A.h"\n#include "system/A.h"\n' >"$work/src/engine/B.cpp"
  printf '#include "walk/A.h"\n#include "adapters/qt/A.h"\n' >"$work/src/main.cpp"
}
tree
python3 "$tool" "$work/src" 2>"$work/said" || fail "a tree of allowed arrows is refused: $(cat "$work/said")"

# file; what it includes; what the refusal must name
while IFS=';' read -r file include mentions; do
  tree
  mkdir -p "$(dirname "$work/src/$file")"
  printf '// first line\n#include "%s"\n' "$include" >>"$work/src/$file"
  status=0
  python3 "$tool" "$work/src" 2>"$work/said" || status=$?
  [ "$status" -eq 1 ] || fail "$file including $include: status $status, not 1"
  grep -qF -- "$mentions" "$work/said" || fail "$file including $include: the message does not say \"$mentions\": $(cat "$work/said")"
done <<'ROWS'
engine/B.cpp;output/A.h;engine (the engine) includes output
engine/B.cpp;variables/A.h;engine (the engine) includes variables
variables/B.cpp;presentation/A.h;variables/B.cpp:2: variables
walk/B.cpp;adapters/qt/A.h;walk (the script walker with its check and read-ahead, and the adapters and hosts) includes adapters/qt
variables/B.cpp;walk/A.h;includes walk
platform/B.h;engine/A.h;platform/B.h:2: platform (the ports) includes engine
platform/B.cpp;system/A.h;platform/B.cpp:2: platform (the ports) includes system
adapters/sim/B.cpp;adapters/sdl/A.h;adapters/sim/B.cpp:2: adapters/sim
adapters/qt/C.cpp;walk/A.h;adapters/qt/C.cpp:2: adapters/qt
engine/B.cpp;adapters/qt/A.h;includes adapters/qt
walk/B.cpp;main.h;includes "main.h"
engine/B.cpp;engine/Missing.h;includes "engine/Missing.h"
tools/B.cpp;engine/A.h;its folder tools is on no floor
ROWS
echo "folder_arrows: the tree keeps its layers; every wrong arrow of the table is refused"
