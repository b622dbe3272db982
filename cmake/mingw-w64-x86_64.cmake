# Cross build of the Windows program for x86-64 with Debian's mingw-w64; see
# mingw-w64-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UPDATER_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
