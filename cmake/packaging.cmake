# What `cmake --install` puts beside the three programs and what `cpack` (run in the build
# folder) builds from it: on Linux the Debian package, on Windows the installer and the
# portable .zip.
set(CPACK_PACKAGE_NAME quellor)
set(CPACK_PACKAGE_VENDOR "Brannoch")
set(CPACK_PACKAGE_CONTACT "Brannoch <brannoch@quellor.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair tool for damaged AVI recordings: header inspection and transplant")
# Wrapped by hand: Debian shows each line as it is and wants them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
When the start of an AVI recording is broken (a crash while recording, a bad
copy, a program that wrote over it), the file's header can often be taken from
a good recording made with the same camera and settings.

Quellor shows the leading RIFF/AVI header of two files, the target to repair
and a good source, and writes the source's header over the start of the
target, in place, logging every step in its window. quellor-cli runs the same
commands for scripts, for example to repair many clips from one good
reference.

Quellor Rescue reads a whole folder of clips (a camera's card) in a window of
its own, shows what each clip needs and a map of its file, repairs them all
with the best fitting good clip's header, and undoes any change it made.")
set(CPACK_STRIP_FILES ON)

# The tools the packages' files are made with, on the machine that builds them.
function(quellor_find_tool variable name package)
  find_program(${variable} ${name})
  if(NOT ${variable})
    message(FATAL_ERROR "${name} is missing: install the Debian package ${package} (scripts/install-deps.sh does)")
  endif()
endfunction()
quellor_find_tool(QUELLOR_SCDOC scdoc scdoc)
quellor_find_tool(QUELLOR_DPKG_PARSECHANGELOG dpkg-parsechangelog dpkg-dev)

# The Debian changelog names the release: its version must be the program's, and its
# date goes into the manual pages, so that the same sources always build the same pages.
set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog)
execute_process(COMMAND ${QUELLOR_DPKG_PARSECHANGELOG} -l ${debian}/changelog -SVersion
                OUTPUT_VARIABLE debian_version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${QUELLOR_DPKG_PARSECHANGELOG} -l ${debian}/changelog -STimestamp
                OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_linux.cmake)
endif()
include(CPack)
