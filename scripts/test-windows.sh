#!/usr/bin/env bash
# Builds the Windows program and its tests (scripts/build-windows.sh) and runs the
# tests under Wine with CTest, in the build folder's own Wine prefix; the wineserver
# that served the run is ended afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(bash "$here/build-windows.sh" | tail -n 1)
cd "$dir"
status=0
ctest --output-on-failure -j"$(nproc)" || status=$?
WINEPREFIX="$dir/wineprefix" wineserver -k 2>/dev/null || true
exit $status
