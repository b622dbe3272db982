#!/usr/bin/env bash
# Cross-builds omniORB's static libraries (omniORB4, omniDynamic4, omnithread) for
# Windows with Debian's mingw-w64 (posix threads) from Debian's source package
# omniorb-dfsg, for the architecture given as the argument (x86_64 or i686). The
# result goes to a cache outside the clone, keyed by omniORB's version and the
# architecture (${XDG_CACHE_HOME:-$HOME/.cache}/updater/omniorb-<version>-<arch>, or
# the folder in UPDATER_OMNIORB_CACHE), and is reused when present: the build takes
# many minutes. The cache folder (include/, lib/) is printed last.
#
# omniORB's autoconf build knows no mingw host; its make-based build does (the
# platform file below includes mk/mingw.mk). Three source fixes: the traditional
# system header has no branch for 64-bit Windows on x86-64, CORBA_sysdep.h uses
# size_t before <stddef.h> on _WIN64, and orbOptionsReg.cc declares a dynamic exception
# list (throw(...)) that C++17 refuses. Only the static release libraries that
# servintf.dll links are built (no debug variants, no DLL forms, no extras).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/apt-sources.sh"
arch="${1:?usage: build-omniorb-windows.sh x86_64|i686}"
case "$arch" in
  x86_64) cpu_define=__x86_64__ ;;
  i686) cpu_define=__x86__ ;;
  *) echo "Unknown architecture: $arch" >&2; exit 2 ;;
esac
triple="$arch-w64-mingw32"

ensure_deb_src
version=$(apt-cache showsrc omniorb-dfsg | sed -n 's/^Version: //p' | sort -V | tail -n 1)
[[ -n "$version" ]] || { echo "No source package omniorb-dfsg in the apt sources." >&2; exit 1; }
cache="${UPDATER_OMNIORB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/updater}/omniorb-$version-$arch"
# One build at a time per cache folder; a build that another run finished meanwhile
# is taken as it is.
mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
flock 9
if [[ -f "$cache/done" ]]; then
  echo "$cache"
  exit 0
fi

# The build folder stays until the build has succeeded: a build that was stopped or
# failed goes on where it was (make builds only what is missing).
work="$cache.work"
tree="$work/tree"
if [[ ! -f "$work/prepared" ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -qq --download-only "omniorb-dfsg=$version" >&2 &&
    dpkg-source -x --no-check ./*.dsc tree >&2)

# 64-bit Windows on x86-64: little-endian, 8-byte pointers; long stays 4 bytes.
python3 - "$tree" <<'PY'
import sys, pathlib
top = pathlib.Path(sys.argv[1])
def edit(rel, old, new):
    p = top / rel
    text = p.read_text(encoding="latin-1")
    if old not in text:
        sys.exit(f"{rel}: the text to fix is not there")
    p.write_text(text.replace(old, new, 1), encoding="latin-1")
edit("include/omniORB4/CORBA_sysdep_trad.h",
     "#if defined(__x86__)\n#  define _OMNIORB_HOST_BYTE_ORDER_ 1",
     "#if defined(__x86_64__) && defined(_WIN64)\n"
     "#  define _OMNIORB_HOST_BYTE_ORDER_ 1\n"
     "#  define SIZEOF_PTR  8\n"
     "#  define SIZEOF_LONG 4\n"
     "#  define SIZEOF_INT  4\n"
     "\n#elif defined(__x86__)\n#  define _OMNIORB_HOST_BYTE_ORDER_ 1")
edit("include/omniORB4/CORBA_sysdep.h",
     "#elif defined (_WIN64)\ntypedef size_t omni_ptr_arith_t;",
     "#elif defined (_WIN64)\n#include <stddef.h>\ntypedef size_t omni_ptr_arith_t;")
edit("src/lib/omniORB/orbcore/orbOptionsReg.cc",
     "orbOptions::importFromRegistry() throw (orbOptions::Unknown,",
     "orbOptions::importFromRegistry() OMNI_THROW_SPEC (orbOptions::Unknown,")
# Only the libraries that servintf.dll links (not the code sets and connection
# management extras).
edit("src/lib/omniORB/dir.mk",
     "SUBDIRS += dynamic codesets connections",
     "SUBDIRS += dynamic")
# No debug variants (they double the build time).
edit("mk/mklib.mk",
     "# Build debug libraries for Win32\n"
     "##############################################################################\n"
     "ifdef Win32Platform",
     "# Build debug libraries for Win32\n"
     "##############################################################################\n"
     "ifdef BuildWin32DebugLibraries")
PY

# The platform file: mingw.mk with the cross compilers, the native omniidl and a
# natively built omkdepend; static libraries only.
cat > "$tree/mk/platforms/updater_mingw.mk" <<MK
WindowsNT = 1
x86Processor = 1
WINVER = 0x0601
BINDIR = bin/updater_mingw
LIBDIR = lib/updater_mingw
ABSTOP = \$(shell cd \$(TOP); pwd)
PYTHON = /usr/bin/python3
include \$(THIS_IMPORT_TREE)/mk/mingw.mk
undefine BuildSharedLibrary
AR = $triple-ar cq
RANLIB = $triple-ranlib
CXX = $triple-g++-posix
CXXLINK = $triple-g++-posix
CC = $triple-gcc-posix
CLINK = $triple-gcc-posix
OMNIIDL = /usr/bin/omniidl
OMNIORB_IDL_ONLY = \$(OMNIIDL) -bcxx -Wbh=.hh -Wbs=SK.cc
OMKDEPEND = $tree/omkdepend
IMPORT_CPPFLAGS += -D$cpu_define -D__NT__ -D__OSVERSION__=4
MK
sed -i 's/^#platform = x86_win32_mingw$/platform = updater_mingw/' "$tree/config/config.mk"
grep -q '^platform = updater_mingw' "$tree/config/config.mk"

(cd "$tree/src/tool/omkdepend" &&
  gcc -O2 -DDEBUG -o "$tree/omkdepend" include.c main.c parse.c pr.c cppsetup.c ifparser.c) >&2
# The core's folder of the debug stub library, which its own rules expect.
mkdir -p "$tree/src/lib/omniORB/orbcore/debug"
touch "$work/prepared"
fi

make -C "$tree/src/lib" -j"$(nproc)" export >&2

rm -rf "$cache.tmp"
mkdir -p "$cache.tmp/lib"
cp -r "$tree/include" "$cache.tmp/include"
for lib in omniORB4 omniDynamic4 omnithread; do
  cp "$tree/lib/updater_mingw/lib$lib.a" "$cache.tmp/lib/"
done
echo "$version" > "$cache.tmp/done"
rm -rf "$cache"
mv "$cache.tmp" "$cache"
rm -rf "$work"
echo "$cache"
