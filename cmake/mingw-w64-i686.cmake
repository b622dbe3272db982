# Cross build of the Windows program for i686 (32-bit) with Debian's mingw-w64;
# see mingw-w64-common.cmake. This machine runs no 32-bit code: the build is
# checked statically (scripts/check-windows-i686.sh), the x86-64 build carries the tests.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(UPDATER_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
