# Desktop integration and the Debian package of the window program (POSIX only):
# `cmake --install` puts quellor, quellor-cli, the .desktop entry and the icon where
# Linux desktops look; `cpack -G DEB` (run in the build folder) builds the package.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/quellor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/ui/icon/quellor.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

set(CPACK_PACKAGE_NAME quellor)
set(CPACK_PACKAGE_VENDOR "Brannoch")
set(CPACK_PACKAGE_CONTACT "Brannoch <brannoch@quellor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair tool for damaged AVI recordings: header inspection and transplant")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries themselves (dpkg-shlibdeps); the fonts the
# window names (Arial, Courier New) come from Liberation's metric-compatible faces.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# With GTK present the file chooser is the desktop's own; FLTK's otherwise.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk2.0-0")
include(CPack)
