# Cross-builds the Windows program with Debian's MinGW-w64 (i686).
# The -posix thread variant: GoogleTest needs std::thread and std::mutex.
# Usage: cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUELLOR_MINGW_TRIPLE i686-w64-mingw32)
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

# The tests are discovered when CTest runs, not after each link: a test program is run
# only where it can be (see the x86_64 file; this kernel runs no 32-bit Windows code).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
