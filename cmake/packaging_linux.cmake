# Linux: the manual pages, desktop entry, icons, AppStream metainfo, bash completion and
# Debian documentation beside the programs, and the Debian package `cpack -G DEB` builds.
include(GNUInstallDirs)
set(linux ${PROJECT_SOURCE_DIR}/packaging/linux)
set(debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set(generated ${CMAKE_BINARY_DIR}/packaging)

quellor_find_tool(QUELLOR_RSVG_CONVERT rsvg-convert librsvg2-bin)

if(NOT debian_version MATCHES "^${PROJECT_VERSION}-([0-9]+)$")
  message(FATAL_ERROR "packaging/debian/changelog is at ${debian_version}, the program at ${PROJECT_VERSION}")
endif()
set(debian_revision ${CMAKE_MATCH_1})

# Manual pages and the changelog compressed as Debian wants them: gzip -9n keeps no name
# or time inside, so the bytes depend on the sources only.
set(outputs)
foreach(page quellor.1 quellor-cli.1 quellor-rescue.1)
  add_custom_command(
    OUTPUT ${generated}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch}
            sh -c "\"$0\" < \"$1\" > \"$2\" && gzip -9nf \"$2\""
            ${QUELLOR_SCDOC} ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd ${generated}/${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd
    COMMENT "Manual page ${page}"
    VERBATIM)
  list(APPEND manual_pages ${generated}/${page}.gz)
  install(FILES ${generated}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The pages alone, for scripts/run.sh, which builds the programs and these only:
# `man -l build/packaging/quellor-cli.1.gz` reads one without installing.
add_custom_target(quellor_manual_pages DEPENDS ${manual_pages})

add_custom_command(
  OUTPUT ${generated}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${debian}/changelog ${generated}/changelog.Debian.gz
  DEPENDS ${debian}/changelog
  VERBATIM)
list(APPEND outputs ${generated}/changelog.Debian.gz)

# The icons, the main window's and Quellor Rescue's: the 32-pixel pictures as drawn, the
# others rendered from the scalable ones.
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon quellor quellor-rescue)
  install(FILES ${PROJECT_SOURCE_DIR}/ui/icon/${icon}.png DESTINATION ${icons}/32x32/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/ui/icon/${icon}.svg DESTINATION ${icons}/scalable/apps)
  foreach(size 48 64 128 256)
    set(png ${generated}/icons/${size}x${size}/${icon}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${QUELLOR_RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
              ${PROJECT_SOURCE_DIR}/ui/icon/${icon}.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/ui/icon/${icon}.svg
      COMMENT "Icon ${icon} ${size}x${size}"
      VERBATIM)
    list(APPEND outputs ${png})
    install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
  endforeach()
endforeach()
add_custom_target(quellor_linux_files ALL DEPENDS ${outputs})
# One target owns each generated file, so that a parallel build never runs its command twice.
add_dependencies(quellor_linux_files quellor_manual_pages)

install(FILES ${linux}/quellor.desktop ${linux}/quellor-rescue.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux}/example.quellor.Quellor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux}/bash-completion/quellor-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${debian}/copyright ${generated}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
# The formats, beside the manual pages: the codes, the JSON documents, the undo record;
# and the JSON schemas, as data a script can validate against.
install(FILES ${PROJECT_SOURCE_DIR}/docs/codes.md ${PROJECT_SOURCE_DIR}/docs/json.md
        ${PROJECT_SOURCE_DIR}/docs/undo-record.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/docs/schema/inspect.schema.json ${PROJECT_SOURCE_DIR}/docs/schema/find-donor.schema.json
        ${PROJECT_SOURCE_DIR}/docs/schema/triage.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${CPACK_PACKAGE_NAME}/schema)
install(FILES ${debian}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${CPACK_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quellor.example)
# Library dependencies come from the binaries themselves (dpkg-shlibdeps); the fonts the
# window names (Arial, Courier New) come from Liberation's metric-compatible faces.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# With GTK present the file chooser is the desktop's own; FLTK's otherwise.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk2.0-0")
