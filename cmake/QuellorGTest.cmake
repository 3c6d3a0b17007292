# quellor_add_gtest(<name> SOURCES <file>... [LIBRARIES <target>...] [TIMEOUT <seconds>]
#                   [LABELS <label>...] [ENVIRONMENT <VAR=value>])
# A GoogleTest program whose cases CTest runs one by one: each case is a test of its
# own, a case that calls GTEST_SKIP() counts as skipped, and a cross build runs the
# program through its emulator (Wine for the x86_64 Windows build).
include(GoogleTest)

function(quellor_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;ENVIRONMENT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  set(properties TIMEOUT ${ARG_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  # A first start under Wine takes longer than the default five seconds of discovery.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()
