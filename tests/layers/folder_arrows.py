#!/usr/bin/env python3
"""Fails on an #include whose folder arrow the layer table below does not allow.

The folders of src/ are layers: a file may include its own folder and the folders of lower
floors, never a folder of its own floor or above, unless a row of SIDEWAYS allows it with a
reason. Every folder must be on a floor, so that a new one is placed on purpose.

    folder_arrows.py SRC_DIR
"""
import fnmatch
import os
import re
import sys

# Top to bottom. A folder under src/adapters/ is named "adapters/NAME"; src/main.cpp is "main".
FLOORS = [
    ("the program", ["main"]),
    # The walker's check visitor asks the subsystems what a layout or an operator is.
    ("the script walker with its check and read-ahead, and the adapters and hosts", ["walk", "adapters/*"]),
    ("the subsystems and the mixer side",
     ["variables", "presentation", "responses", "audio", "output", "selection", "mixer"]),
    ("the engine", ["engine"]),
    # The helpers over the operating system, and the ports' plain answers built on them.
    ("the system helpers", ["system"]),
    # Interfaces and the types they speak in, nothing else: a port depends on no helper.
    ("the ports", ["platform"]),
]

# Arrows within a floor that are allowed, with why.
SIDEWAYS = [
    ("adapters/drivers", "adapters/*", "the driver table names every sound backend"),
    ("adapters/probe", "adapters/qt", "the check's media probe decodes pictures as the window does"),
    ("adapters/sim", "adapters/console", "the dry run keeps the session record as the program does"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(relative):
    """The layer folder of a path relative to src/: "engine", "adapters/qt", "main"."""
    parts = relative.replace(os.sep, "/").split("/")
    if len(parts) == 1:
        return "main" if parts[0].startswith("main.") else None
    if parts[0] == "adapters":
        return "adapters/" + parts[1] if len(parts) > 2 else None
    return parts[0]


def floor_of(folder):
    for index, (_, patterns) in enumerate(FLOORS):
        if any(fnmatch.fnmatchcase(folder, p) for p in patterns):
            return index
    return None


def allowed(source, target):
    if source == target:
        return True
    above, below = floor_of(source), floor_of(target)
    if below > above:
        return True
    return below == above and any(
        fnmatch.fnmatchcase(source, s) and fnmatch.fnmatchcase(target, t) for s, t, _ in SIDEWAYS)


def check(src):
    faults = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src)
            source = folder_of(relative)
            if source is None or floor_of(source) is None:
                faults.append(f"{relative}: its folder {source or os.path.dirname(relative) or '.'} is on no floor "
                              f"of the layer table in {__file__}")
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if os.path.exists(os.path.join(root, included)) and "/" not in included:
                        continue  # beside the file: its own folder
                    target = folder_of(included)
                    if target is None or floor_of(target) is None or not os.path.exists(os.path.join(src, included)):
                        faults.append(f"{relative}:{number}: includes \"{included}\", which is no file of a folder "
                                      f"of the layer table")
                    elif not allowed(source, target):
                        faults.append(f"{relative}:{number}: {source} ({FLOORS[floor_of(source)][0]}) includes "
                                      f"{target} ({FLOORS[floor_of(target)][0]}): an arrow that is not down, and "
                                      f"not allowed in {__file__}")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
