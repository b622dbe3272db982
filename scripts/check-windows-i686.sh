#!/usr/bin/env bash
# Builds the Windows program and servintf.dll for i686 (32-bit; the client's own
# libraries are 32-bit as a rule) into build-win-i686/ (or UPDATER_WIN_BUILD), with
# warnings as errors, and checks the images statically: this machine's kernel runs
# no 32-bit code, so nothing of this build is run (the x86-64 build carries the
# tests). Checked: both are PE32 images for the i386 machine, updater.exe imports
# the system's COM libraries, servintf.dll the sockets, and exports the entry points
# of a COM in-process server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
export UPDATER_WIN_ARCH=i686
export UPDATER_WIN_BUILD="${UPDATER_WIN_BUILD:-$top/build-win-i686}"
# servintf.dll only with UPDATER_WIN_SERVINTF=1 (see build-windows.sh).
if [[ "${UPDATER_WIN_SERVINTF:-0}" == 1 ]]; then
  export UPDATER_WIN_TARGETS="updater_exe servintf"
else
  export UPDATER_WIN_TARGETS="updater_exe"
fi
export CI=true  # warnings are errors
dir=$(bash "$here/build-windows.sh" | tail -n 1)
objdump=i686-w64-mingw32-objdump
status=0

# expect <what> <text> <pattern>: the text holds a line that matches the pattern.
expect() {
  if grep -qiE "$3" <<<"$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1 (no line matches '$3')" >&2
    status=1
  fi
}

images=("$dir/src/app/updater.exe")
[[ "$UPDATER_WIN_TARGETS" == *servintf* ]] && images+=("$dir/src/app/servintf.dll")
for image in "${images[@]}"; do
  name=$(basename "$image")
  expect "$name is a PE32 image" "$(file -b "$image")" '^PE32 executable .*Intel 80386'
  expect "$name is for the i386 machine" "$($objdump -f "$image")" 'file format pei-i386'
done
exe=$($objdump -p "$dir/src/app/updater.exe")
for dll in KERNEL32.dll ole32.dll OLEAUT32.dll ADVAPI32.dll USER32.dll winhttp.dll; do
  expect "updater.exe imports $dll" "$exe" "DLL Name: $dll"
done
[[ "$UPDATER_WIN_TARGETS" == *servintf* ]] || exit $status
lib=$($objdump -p "$dir/src/app/servintf.dll")
for dll in KERNEL32.dll WS2_32.dll; do
  expect "servintf.dll imports $dll" "$lib" "DLL Name: $dll"
done
for entry in DllGetClassObject DllCanUnloadNow; do
  expect "servintf.dll exports $entry" "$lib" "^[[:space:]]*\[ *[0-9]+\] +$entry\$"
done
expect "servintf.dll holds its type library" "$($objdump -h "$dir/src/app/servintf.dll")" '\.rsrc'
exit $status
