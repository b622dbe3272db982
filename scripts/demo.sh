#!/usr/bin/env bash
# Sets everything up, builds and runs updater.exe, then shows its run log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
dir=$(bash "$here/build.sh" | tail -n 1)
"$dir/src/app/updater.exe" /?
"$dir/src/app/updater.exe"
log="${XDG_DATA_HOME:-$HOME/.local/share}/ClientUpdater/ClientLog/NerimBoot.log"
echo "--- last lines of $log"
tail -n 5 "$log"
