# Windows: the installer (NSIS: Program Files, a Start-menu shortcut, an uninstaller in
# Add/Remove Programs) and the portable .zip, both holding quellor.exe, quellor-rescue.exe
# and quellor-cli.exe.
# The 32-bit build gives quellor-VERSION-win32.exe, the one we ship; the 64-bit build the
# same installer for 64-bit Windows, which is what CI can run under Wine.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME quellor-${PROJECT_VERSION}-win64)
  set(CPACK_QUELLOR_NSIS_TARGET amd64-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(CPACK_PACKAGE_FILE_NAME quellor-${PROJECT_VERSION}-win32)
  set(CPACK_QUELLOR_NSIS_TARGET x86-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
set(CPACK_GENERATOR NSIS ZIP)
# The installer script is packaging/windows/NSIS.template.in, in place of CPack's own.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quellor)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quellor)
set(CPACK_NSIS_PACKAGE_NAME Quellor)
set(CPACK_NSIS_DISPLAY_NAME Quellor)
set(CPACK_NSIS_URL_INFO_ABOUT https://quellor.example)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/icon/quellor.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/ui/icon/quellor.ico)

# The programs link the MinGW-w64 runtime in (winpthreads among it), whose licence asks
# for its notice to travel with them.
string(REPLACE "_" "-" runtime_arch ${CMAKE_SYSTEM_PROCESSOR})
set(runtime_notice /usr/share/doc/mingw-w64-${runtime_arch}-dev/copyright)
if(NOT EXISTS ${runtime_notice})
  message(FATAL_ERROR "${runtime_notice} is missing: install the Debian package mingw-w64-${runtime_arch}-dev")
endif()
install(FILES ${runtime_notice} DESTINATION . RENAME mingw-w64-runtime-notice.txt)

# The documentation, where Windows opens it (Notepad, from the Start menu's shortcut to
# the folder): the manual pages as plain text (scdoc, then groff's ASCII output without
# overstriking, a character it has no glyph for spelled out by ascii_fallbacks.roff, and
# any warning of groff's a failure, since it means a character lost) and the formats'
# documents, each with Windows line ends, in doc\.
quellor_find_tool(QUELLOR_GROFF groff groff-base)
set(generated ${CMAKE_BINARY_DIR}/packaging/doc)
set(docs)
foreach(page quellor quellor-cli quellor-rescue)
  add_custom_command(
    OUTPUT ${generated}/${page}.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch}
            sh -c "set -e; \"$0\" < \"$1\" > \"$3.man\"; \"$2\" -k -man -Tascii -P-c -P-b -P-o -P-u -ww \"$4\" \"$3.man\" 2> \"$3.err\" | sed 's/$/\\r/' > \"$3\"; if [ -s \"$3.err\" ]; then cat \"$3.err\" >&2; rm \"$3\"; exit 1; fi; rm \"$3.man\" \"$3.err\""
            ${QUELLOR_SCDOC} ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd ${QUELLOR_GROFF} ${generated}/${page}.txt
            ${PROJECT_SOURCE_DIR}/packaging/windows/ascii_fallbacks.roff
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd ${PROJECT_SOURCE_DIR}/packaging/windows/ascii_fallbacks.roff
    COMMENT "Manual page ${page} as text"
    VERBATIM)
  list(APPEND docs ${generated}/${page}.txt)
endforeach()
foreach(format codes json undo-record)
  add_custom_command(
    OUTPUT ${generated}/${format}.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND sh -c "sed 's/$/\\r/' < \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/docs/${format}.md ${generated}/${format}.txt
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${format}.md
    VERBATIM)
  list(APPEND docs ${generated}/${format}.txt)
endforeach()
add_custom_target(quellor_windows_docs ALL DEPENDS ${docs})
install(FILES ${docs} DESTINATION doc)
