#!/usr/bin/env bash
# Builds the Windows program (updater.exe, x86-64; i686 with UPDATER_WIN_ARCH=i686)
# with mingw-w64 into build-win/ (or the folder in UPDATER_WIN_BUILD): installs the packages of
# scripts/packages-windows.txt, builds pugixml and libdeflate from Debian's source
# packages into build-win/deps (once; kept for later builds) and, with
# UPDATER_WIN_SERVINTF=1, omniORB into the cache outside the clone
# (scripts/build-omniorb-windows.sh; once per version), then configures and builds (every target, or those named in UPDATER_WIN_TARGETS). The build output goes to standard error, the build folder is printed last.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/apt-sources.sh"
top=$(cd "$here/.." && pwd)
dir="${UPDATER_WIN_BUILD:-$top/build-win}"
deps="$dir/deps"
prefix="$deps/prefix"
arch="${UPDATER_WIN_ARCH:-x86_64}"
toolchain="$top/cmake/mingw-w64-$arch.cmake"
jobs=$(nproc)

bash "$here/setup.sh" "$here/packages-windows.txt" >&2

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

# The tests run under Wine in the Russian locale (ANSI code page 1251), with UTF-8
# file names on the Linux side: the locale must exist.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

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
  make -C "$deps/src/libdeflate/tree" -j"$jobs" CC="$arch-w64-mingw32-gcc-posix" \
    AR="$arch-w64-mingw32-ar" libdeflatestatic.lib >&2
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/src/libdeflate/tree/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  cp "$deps/src/libdeflate/tree/libdeflate.h" "$prefix/include/"
  touch "$deps/libdeflate.done"
}

mkdir -p "$deps"
build_pugixml
build_libdeflate
# servintf.dll for Windows, over omniORB cross-built into the cache outside the
# clone, only with UPDATER_WIN_SERVINTF=1: its sources do not build against the
# system's COM headers yet (omniORB's thread layer includes <windows.h>, whose COM
# types clash with the component contract's own).
omniorb=""
if [[ "${UPDATER_WIN_SERVINTF:-0}" == 1 ]]; then
  omniorb=$(bash "$here/build-omniorb-windows.sh" "$arch" | tail -n 1)
fi

flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DUPDATER_WIN_PREFIX="$prefix" -DUPDATER_OMNIORB_PREFIX="$omniorb"
  -DCMAKE_BUILD_TYPE="${UPDATER_WIN_BUILD_TYPE:-Release}" -DUPDATER_BENCH=OFF)
[[ "${CI:-}" == true ]] && flags+=(-DUPDATER_WERROR=ON)
cmake -S "$top" -B "$dir" "${flags[@]}" >&2
targets=()
for target in ${UPDATER_WIN_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" -j"$jobs" "${targets[@]}" >&2
echo "$dir"
