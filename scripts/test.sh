#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
# UPDATER_SANITIZE=1 runs it under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
dir=$(bash "$here/build.sh" | tail -n 1)
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
