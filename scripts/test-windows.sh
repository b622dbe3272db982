#!/usr/bin/env bash
# Builds the Windows program and its tests (scripts/build-windows.sh) and runs the
# tests under Wine with CTest, in the build folder's own Wine prefix (a failed test
# runs once more, see below); then the end-to-end runs of the Windows updater.exe
# against the Linux peer server, which need the Linux build (build/, or
# UPDATER_LINUX_BUILD; scripts/test.sh makes it): without one they are left out,
# saying so. The wineservers that served the runs are ended afterwards, and the
# virtual display of the form tests with them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
dir=$(bash "$here/build-windows.sh" | tail -n 1)
linux="${UPDATER_LINUX_BUILD:-$top/build}"
status=0
# The form tests run on a virtual display of their own (cmake/wine-run.sh gives it to
# the programs that ask for one); every other test runs without a display. The
# display is started on a free number and ended with the run.
# A wineserver of an earlier run keeps the display that it was started with.
WINEPREFIX="$dir/wineprefix-display" wineserver -k 2>/dev/null || true
displayfile=$(mktemp)
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
end_run() {
  WINEPREFIX="$dir/wineprefix-display" wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap end_run EXIT
# Xvfb writes its display number once it accepts clients (slow on a loaded machine).
for _ in $(seq 600); do [[ -s "$displayfile" ]] && break; sleep 0.1; done
[[ -s "$displayfile" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export UPDATER_XVFB_DISPLAY=":$(head -n 1 "$displayfile")"
# A test that fails runs once more and the second run's result counts: Wine now and
# then fails to start a program at all (no output, not even the test runner's first
# line). The failed run stays in the output above the one that passed.
(cd "$dir" && ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2) || status=$?
if [[ -f "$linux/CMakeCache.txt" ]]; then
  cmake --build "$linux" -j"$(nproc)" --target wine_e2e_tests >&2
  UPDATER_WINDOWS_BUILD="$dir" "$linux/tests/e2e/wine_e2e_tests" || status=$?
else
  echo "No Linux build in $linux: the end-to-end runs under Wine are left out (scripts/test.sh makes it)." >&2
fi
WINEPREFIX="$dir/wineprefix" wineserver -k 2>/dev/null || true
exit $status
