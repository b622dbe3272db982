#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: wine-run.sh <prefix> <program>
# [arguments]. The Wine prefix is the build's own, made on first use (under a lock,
# as tests run in parallel); one wineserver stays up between the runs (each start
# of a program then costs a fraction of a second instead of seconds) and ends 60 s
# after the last program. Wine's own diagnostics are off, so a program's output is
# its own.
#
# With UPDATER_WINE_DISPLAY=1 (the form tests, the screenshots) the program runs on
# a virtual X display: the Xvfb of UPDATER_XVFB_DISPLAY, which scripts/test-windows.sh
# starts for its whole run, else one of its own, started for this program alone.
# Such programs use a Wine prefix of their own (<prefix>-display): the desktop
# process that a wineserver starts keeps the display it was started with, and every
# other test runs without one, as a service or an unattended start would.
set -euo pipefail
prefix=$1
shift
own_xvfb=""
if [[ "${UPDATER_WINE_DISPLAY:-}" == 1 ]]; then
  prefix="$prefix-display"
  if [[ -n "${UPDATER_XVFB_DISPLAY:-}" ]]; then
    export DISPLAY="$UPDATER_XVFB_DISPLAY"
  else
    # One such program at a time: its display and its wineserver end with it.
    exec 8>"$prefix.run-lock"
    flock 8
    displayfile=$(mktemp)
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$displayfile" >/dev/null 2>&1 &
    own_xvfb=$!
    # Xvfb writes its display number once it accepts clients (slow on a loaded machine).
    for _ in $(seq 600); do [[ -s "$displayfile" ]] && break; sleep 0.1; done
    [[ -s "$displayfile" ]] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n 1 "$displayfile")"
    rm -f "$displayfile"
  fi
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The programs run as on the users' Russian Windows: code page 1251 is the ANSI one
# (scripts/build-windows.sh makes the locale).
export LC_ALL=ru_RU.UTF-8
if [[ ! -f "$prefix/system.reg" ]]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [[ ! -f "$prefix/system.reg" ]]; then
      wineboot -i >/dev/null 2>&1
      # Wine draws the windows' frames and captions itself: a virtual display has
      # no window manager to draw them.
      if [[ "${UPDATER_WINE_DISPLAY:-}" == 1 ]]; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
        wineserver -w
      fi
    fi
  ) 9>"$prefix.lock"
fi
wineserver -p60 >/dev/null 2>&1 || true  # one is already up: it serves this run too
# The first program of a server starts Wine's own background processes, which keep
# its standard handles open as long as they live: a caller reading the output of
# the real program would wait for them. A program of no consequence starts them
# here, without any handle of the caller's.
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
if [[ -z "$own_xvfb" ]]; then
  exec wine "$@"
fi
status=0
wine "$@" || status=$?
wineserver -k 2>/dev/null || true
kill "$own_xvfb" 2>/dev/null || true
wait "$own_xvfb" 2>/dev/null || true
exit $status
