#!/usr/bin/env bash
# A .reg file goes from updater-reg through Wine's regedit and back: updater-reg
# imports a file with a value of each registry type (Cyrillic text and expandable
# strings among them) and exports the key; regedit imports that export, and what
# updater-reg exports then is the same file. Then regedit exports the key (multi-
# strings as hex(7), 64-bit numbers as hex(b)), updater-reg imports that, and exports
# the same file once more.
# Usage: regedit_roundtrip.sh <wine-run.sh> <wine prefix> <updater-reg.exe> <work folder>
set -euo pipefail
run=$1 prefix=$2 reg=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
key="HKEY_CURRENT_USER\\Software\\Orvel Regedit Test\\$$-$RANDOM"
# Windows names of the Linux files (Wine's drive Z: is the Linux root).
win() { printf 'Z:%s' "${1//\//\\}"; }
wreg() { bash "$run" "$prefix" "$reg" "$@"; }
regedit() { bash "$run" "$prefix" regedit "$@"; }
cleanup() { wreg delete "$key" >/dev/null 2>&1 || true; }
trap cleanup EXIT

# The source file: UTF-8, which updater-reg reads as well.
cat >"$work/source.reg" <<REG
Windows Registry Editor Version 5.00

[$key]
@="\\\\\\\\srv\\\\Общая папка"
"Quote"="a\\"b\\\\c"
"Empty"=""
"Lines"=hex(1):61,00,0d,00,0a,00,62,00,00,00
"Expand"=hex(2):25,00,41,00,50,00,50,00,44,00,41,00,54,00,41,00,25,00,5c,00,1f,04,00,00
"ExpandEmpty"=hex(2):00,00
"Dword"=dword:fffffffe
"Binary"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\
  19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,30,31,32,33,\\
  34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40,41,42,43,44,45,46,47,48,49,4a,4b,4c,4d,4e
"BinaryEmpty"=hex:
"Multi"=hex(7):61,00,00,00,1f,04,40,04,38,04,32,04,35,04,42,04,00,00,00,00
"Qword"=hex(b):ff,ee,dd,cc,bb,aa,99,88
"None"=hex(0):01,02

[$key\\Ключ]
"Текст"="Значение"
REG

fail() { echo "regedit round trip: $*" >&2; exit 1; }
wreg import "$(win "$work/source.reg")" || fail "updater-reg refused the source file"
wreg export "$key" "$(win "$work/ours.reg")" || fail "updater-reg could not export"
[[ $(head -c 2 "$work/ours.reg" | od -An -tx1 | tr -d ' ') == fffe ]] ||
  fail "the export has no UTF-16LE byte-order mark"

# regedit reads our file.
wreg delete "$key" || fail "updater-reg could not delete the key"
regedit /S "$(win "$work/ours.reg")" || fail "regedit refused updater-reg's export"
wreg export "$key" "$(win "$work/after-regedit.reg")" || fail "the key is missing after regedit"
cmp "$work/ours.reg" "$work/after-regedit.reg" || fail "values changed through regedit's import"

# updater-reg reads regedit's file.
regedit /E "$(win "$work/regedit.reg")" "$key" || fail "regedit could not export"
grep -qa 'h.e.x.(.7.).:' "$work/regedit.reg" && grep -qa 'h.e.x.(.b.).:' "$work/regedit.reg" ||
  fail "regedit's export lacks the multi-string or the 64-bit value"
wreg delete "$key" || fail "updater-reg could not delete the key"
wreg import "$(win "$work/regedit.reg")" || fail "updater-reg refused regedit's export"
wreg export "$key" "$(win "$work/after-ours.reg")" || fail "the key is missing after the import"
cmp "$work/ours.reg" "$work/after-ours.reg" || fail "values changed through regedit's export"
echo "regedit round trip: every value the same"
