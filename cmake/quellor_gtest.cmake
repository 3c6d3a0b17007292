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
#
# Every test, of whatever kind, runs with HOME, XDG_STATE_HOME, XDG_CONFIG_HOME and
# XDG_CACHE_HOME pointing into the build folder (QUELLOR_TEST_USER_STATE), unless it names
# folders of its own: a test that forgets its own state folder writes there and not into
# the state folder of whoever runs the suite, and the test user_state_untouched, run after
# all others, fails on it. HOME too, since the toolkit keeps its preferences under it and
# GStreamer its registry under the cache folder: the suite leaves the user's home as it
# found it.
include(GoogleTest)

set(QUELLOR_TEST_USER_STATE ${CMAKE_BINARY_DIR}/test-user-state)
set(QUELLOR_TEST_USER_ENV "HOME=${QUELLOR_TEST_USER_STATE}/home"
                          "XDG_STATE_HOME=${QUELLOR_TEST_USER_STATE}/state"
                          "XDG_CONFIG_HOME=${QUELLOR_TEST_USER_STATE}/config"
                          "XDG_CACHE_HOME=${QUELLOR_TEST_USER_STATE}/cache")

# The tests add_test made in the calling folder, at its end (after their own
# set_tests_properties): the guard's folders first in their environment, so that the
# test's own settings win, and the guard's fixture, so that its check runs after them.
function(quellor_guard_folder_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} ENVIRONMENT own)
    if(NOT own)
      set(own "")
    endif()
    set_property(TEST ${test} PROPERTY ENVIRONMENT ${QUELLOR_TEST_USER_ENV} ${own})
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED quellor_user_state)
  endforeach()
endfunction()

function(quellor_add_gtest name)
  get_property(guarded DIRECTORY PROPERTY QUELLOR_TESTS_GUARDED)
  if(NOT guarded)
    set_property(DIRECTORY PROPERTY QUELLOR_TESTS_GUARDED TRUE)
    cmake_language(DEFER CALL quellor_guard_folder_tests)
  endif()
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
  list(APPEND properties ${ARG_PROPERTIES})
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ${properties})
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
  else()
    # A first start under Wine takes longer than the default five seconds of discovery.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_LIST ${name}_TESTS
                         PROPERTIES ${properties} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    # The cases exist only once CTest has read the list the program printed, and a list
    # passed in PROPERTIES above would reach them split: this script, which CTest reads
    # after that list, gives them their environment and the guard's fixture.
    set(environment ${QUELLOR_TEST_USER_ENV} ${ARG_ENVIRONMENT})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_user_state.cmake)
    file(WRITE ${script}
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==]\n"
      "                       FIXTURES_REQUIRED quellor_user_state)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
