# Cross-builds the Windows program with Debian's MinGW-w64 (x86_64).
# The -posix thread variant: GoogleTest needs std::thread and std::mutex.
# Usage: cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELLOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELLOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELLOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELLOR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUELLOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in (libgcc, libstdc++, winpthread), so each .exe runs on its own,
# under Wine as on Windows, without DLLs copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Runs the cross-built tests here, under Wine; they are discovered when CTest runs, so
# the build itself never starts Wine (the caller picks the WINEPREFIX).
find_program(QUELLOR_WINE NAMES wine wine64)
if(QUELLOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELLOR_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
