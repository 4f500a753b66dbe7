#!/usr/bin/env bash
# The order of commands and records around jumps and returns in mid-line, checked against a
# model of nested reading loops on random scripts (see jump_order_model.py).
set -euo pipefail
program=$(realpath "$1")
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(realpath "$2")/scripts/lsan.supp}"
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
exec /usr/bin/python3 "$(dirname "$0")/jump_order_model.py" "$program" 60
