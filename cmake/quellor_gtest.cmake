# quellor_add_gtest(<name> SOURCES <file>... [LIBRARIES <target>...] [TIMEOUT <seconds>]
#                   [LABELS <label>...] [ENVIRONMENT <VAR=value>]
#                   [PROPERTIES <property> <value>...] [LAUNCHER <command>...] [RUNS_CLI])
# A GoogleTest program whose cases CTest runs one by one: each case is a test of its
# own, a case that calls GTEST_SKIP() counts as skipped, and a cross build runs the
# program through its emulator (Wine for the x86_64 Windows build).
# With LAUNCHER the program is one CTest test instead, run through that command (e.g.
# xvfb-run, for a display of its own that all its cases share), passing only when they
# all pass.
# RUNS_CLI: the program runs quellor-cli as a process; it is built first, and the
# program finds it at QUELLOR_CLI_PATH and the source tree at QUELLOR_SOURCE_DIR.
include(GoogleTest)

function(quellor_add_gtest name)
  cmake_parse_arguments(ARG "RUNS_CLI" "TIMEOUT;ENVIRONMENT" "SOURCES;LIBRARIES;LABELS;PROPERTIES;LAUNCHER" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  if(ARG_RUNS_CLI)
    target_compile_definitions(${name} PRIVATE QUELLOR_CLI_PATH="$<TARGET_FILE:quellor-cli>"
                                               QUELLOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(${name} quellor-cli)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  list(APPEND properties ${ARG_PROPERTIES})
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    # A first start under Wine takes longer than the default five seconds of discovery.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
                         PROPERTIES ${properties} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endfunction()
