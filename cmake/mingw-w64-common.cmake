# The part of the mingw-w64 toolchain files (cmake/mingw-w64-<arch>.cmake) that the
# architectures share; the including file sets CMAKE_SYSTEM_PROCESSOR and
# UPDATER_MINGW_TRIPLE first.
# Cross build with Debian's mingw-w64 (posix threads, so that
# std::thread works). Programs are linked statically so that each one stands alone,
# and run through Wine (cmake/wine-run.sh, in the build folder's own prefix)
# wherever the build or CTest runs one (test discovery, tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${UPDATER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UPDATER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${UPDATER_MINGW_TRIPLE}-windres)

# Headers and libraries of the target come from the mingw tree and from the prefix
# of the libraries built from source (UPDATER_WIN_PREFIX); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${UPDATER_MINGW_TRIPLE} ${UPDATER_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
