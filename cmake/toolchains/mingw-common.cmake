# What both MinGW-w64 toolchain files share; they set QUELLOR_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. The -posix thread variant: GoogleTest needs std::thread
# and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)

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

# The tests are discovered when CTest runs, not after each link: the build itself never
# starts Wine, and a test program is run only where it can be.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
