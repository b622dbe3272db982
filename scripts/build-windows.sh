#!/usr/bin/env bash
# Builds the Windows program (updater.exe, x86-64) with mingw-w64 into build-win/ (or
# the folder in UPDATER_WIN_BUILD): installs the packages of
# scripts/packages-windows.txt, builds pugixml and libdeflate from Debian's source
# packages into build-win/deps (once; kept for later builds), then configures and
# builds. The build output goes to standard error, the build folder is printed last.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
dir="${UPDATER_WIN_BUILD:-$top/build-win}"
deps="$dir/deps"
prefix="$deps/prefix"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)

bash "$here/setup.sh" "$here/packages-windows.txt" >&2

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

# The tests run under Wine in the Russian locale (ANSI code page 1251), with UTF-8
# file names on the Linux side: the locale must exist.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

# apt-get source needs a deb-src entry; one of our own is added once.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/updater-deb-src.sources
  if grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq
}

# fetch_source <source package>: unpacks the Debian source package into
# deps/src/<package>/tree.
fetch_source() {
  ensure_deb_src
  rm -rf "$deps/src/$1"
  mkdir -p "$deps/src/$1"
  (cd "$deps/src/$1" && apt-get source -qq --download-only "$1" >&2 &&
    dpkg-source -x --no-check ./*.dsc tree >&2)
}

# pugixml builds with CMake.
build_pugixml() {
  [[ -f "$deps/pugixml.done" ]] && return
  fetch_source pugixml
  cmake -S "$deps/src/pugixml/tree" -B "$deps/src/pugixml/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF >&2
  cmake --build "$deps/src/pugixml/build" -j"$jobs" >&2
  cmake --install "$deps/src/pugixml/build" >&2
  touch "$deps/pugixml.done"
}

# libdeflate builds with its Makefile; only the static library and its header are
# needed.
build_libdeflate() {
  [[ -f "$deps/libdeflate.done" ]] && return
  fetch_source libdeflate
  make -C "$deps/src/libdeflate/tree" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >&2
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/src/libdeflate/tree/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  cp "$deps/src/libdeflate/tree/libdeflate.h" "$prefix/include/"
  touch "$deps/libdeflate.done"
}

mkdir -p "$deps"
build_pugixml
build_libdeflate

flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DUPDATER_WIN_PREFIX="$prefix"
  -DCMAKE_BUILD_TYPE="${UPDATER_WIN_BUILD_TYPE:-Release}" -DUPDATER_BENCH=OFF)
[[ "${CI:-}" == true ]] && flags+=(-DUPDATER_WERROR=ON)
cmake -S "$top" -B "$dir" "${flags[@]}" >&2
cmake --build "$dir" -j"$jobs" >&2
echo "$dir"
