# Cross-builds the Windows program with Debian's MinGW-w64 (i686): the 32-bit program
# we ship. This kernel runs no 32-bit Windows code, so its tests are not run here.
# Usage: cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUELLOR_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
