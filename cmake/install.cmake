# Desktop integration and the Debian package.
include(GNUInstallDirs)

install(TARGETS skitterlark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.example.Skitterlark.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.example.Skitterlark.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/content/pictures/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME org.example.Skitterlark.png)
endforeach()

set(CPACK_PACKAGE_NAME skitterlark)
set(CPACK_PACKAGE_VENDOR "Skitterlark developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Arcade game: keep a winged monkey aloft through the pipes")
set(CPACK_PACKAGE_CONTACT "Skitterlark developers <skitterlark@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
