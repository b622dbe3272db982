#!/usr/bin/env bash
# tools/win32shots/win32shots.sh [<folder>] [name...]: pictures of the native Windows
# forms as PNG files (default folder: build-win/win32shots), taken under Wine on a
# virtual display (cmake/wine-run.sh starts one for the run). Builds the tool in the
# Windows build folder (build-win/, or UPDATER_WIN_BUILD) first. Not a test: for a
# look at the windows as a user sees them.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir="${UPDATER_WIN_BUILD:-$top/build-win}"
out=$(realpath -m "${1:-$dir/win32shots}")
shift || true
mkdir -p "$out"
cmake --build "$dir" --target updater-win32shots -j2 >&2
tool=$(find "$dir/tools/win32shots" -name 'updater-win32shots.exe' | head -n 1)
UPDATER_WINE_DISPLAY=1 bash "$top/cmake/wine-run.sh" "$dir/wineprefix" "$tool" "Z:${out//\//\\}" "$@" |
  tr -d '\r' | while read -r name; do
    convert "$out/$name.bmp" "$out/$name.png"
    rm -f "$out/$name.bmp"
    echo "$out/$name.png"
  done
