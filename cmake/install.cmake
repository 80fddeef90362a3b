# Desktop integration and the Debian package.
#
#   cmake --install BUILD --prefix PREFIX   the program, its desktop entry,
#                                           icons and metainfo under PREFIX
#   cpack -G DEB (in BUILD)                 skitterlark_VERSION_ARCH.deb
#
# Both package what has been built: installing builds nothing first, so that
# packaging a finished build never rebuilds (or relinks) anything under it.
include(GNUInstallDirs)

set(SKL_APP_ID org.example.Skitterlark)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS skitterlark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${SKL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${SKL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icons are drawn at build time with the other pictures.
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/content/pictures/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${SKL_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME skitterlark)
set(CPACK_PACKAGE_VENDOR "Skitterlark developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Arcade game: keep a winged monkey aloft through the pipes")
set(CPACK_PACKAGE_DESCRIPTION "A red cartoon monkey with one bird's wing flies through scrolling pairs of
green pipes. Each mouse press lifts it; touching a pipe or the ground ends
the game. Plays in a plain 2D window or in a 3D view; the best score is kept
in the documents folder.")
set(CPACK_PACKAGE_CONTACT "Skitterlark developers <skitterlark@example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/skitterlark")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# SDL opens libGL.so.1 (the 3D view) and, on Wayland, libEGL.so.1 (every
# window there) itself, and the font thread opens pangocairo, so no library
# scan finds them. On Wayland desktops that draw no frames, SDL draws the
# title bar and close control through libdecor's plugin. The site button
# hands its address to xdg-open.
set(SKL_DEB_DEPENDS "fonts-dejavu-core, libgl1, libegl1, libpangocairo-1.0-0, libdecor-0-plugin-1-cairo")
find_program(SKL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SKL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the linked libraries are named by hand (Debian 12).
  string(APPEND SKL_DEB_DEPENDS ", libc6, libgcc-s1, libstdc++6, libsdl2-2.0-0 (>= 2.26.0), libopengl0,"
         " libcairo2, libpango-1.0-0, libglib2.0-0")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${SKL_DEB_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libgl1-mesa-dri, libegl-mesa0")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
