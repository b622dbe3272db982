#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with UPDATER_SANITIZE=1); the
# build output goes to standard error, the build folder is printed last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build"
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${UPDATER_SANITIZE:-0}" == 1 ]]; then
  dir="$top/build-sanitize"
  flags+=(-DUPDATER_SANITIZE=ON -DUPDATER_BENCH=OFF)
fi
[[ "${CI:-}" == true ]] && flags+=(-DUPDATER_WERROR=ON)
cmake -S "$top" -B "$dir" "${flags[@]}" >&2
cmake --build "$dir" -j"$(nproc)" >&2
echo "$dir"
