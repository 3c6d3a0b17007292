# Cross-builds the Windows program with Debian's MinGW-w64 (x86_64): the same sources,
# for running the tests here under Wine (the caller picks the WINEPREFIX and, through
# wine-run.sh, the user).
# Usage: cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUELLOR_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

find_program(QUELLOR_WINE NAMES wine wine64)
if(QUELLOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${QUELLOR_WINE})
endif()
