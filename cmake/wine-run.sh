#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: wine-run.sh <prefix> <program>
# [arguments]. The Wine prefix is the build's own, made on first use (under a lock,
# as tests run in parallel); one wineserver stays up between the runs (each start
# of a program then costs a fraction of a second instead of seconds) and ends 60 s
# after the last program. Wine's own diagnostics are off, so a program's output is
# its own.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The programs run as on the users' Russian Windows: code page 1251 is the ANSI one
# (scripts/build-windows.sh makes the locale).
export LC_ALL=ru_RU.UTF-8
if [[ ! -f "$prefix/system.reg" ]]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [[ -f "$prefix/system.reg" ]] || wineboot -i >/dev/null 2>&1
  ) 9>"$prefix.lock"
fi
wineserver -p60 >/dev/null 2>&1 || true  # one is already up: it serves this run too
# The first program of a server starts Wine's own background processes, which keep
# its standard handles open as long as they live: a caller reading the output of
# the real program would wait for them. A program of no consequence starts them
# here, without any handle of the caller's.
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
exec wine "$@"
