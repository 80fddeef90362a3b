# What the Windows program carries besides its code: the icon and manifest
# in the .exe, and its fonts beside it (Windows has no DejaVu). The test
# programs get a copy beside them too, so they draw text as the game does.
set(SKL_WIN_DIR ${CMAKE_BINARY_DIR}/windows)
set(SKL_ICO ${SKL_WIN_DIR}/skitterlark.ico)
set(SKL_ICON_PNGS)
foreach(size 16 32 48 64 128 256)
  list(APPEND SKL_ICON_PNGS ${CMAKE_BINARY_DIR}/content/pictures/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${SKL_ICO}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/windows/make_ico.py ${SKL_ICO} ${SKL_ICON_PNGS}
  DEPENDS ${SKL_ICON_PNGS} ${CMAKE_SOURCE_DIR}/tools/windows/make_ico.py
  COMMENT "Packing the icon")
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/skitterlark.rc.in ${SKL_WIN_DIR}/skitterlark.rc @ONLY)
set_source_files_properties(${SKL_WIN_DIR}/skitterlark.rc PROPERTIES
  OBJECT_DEPENDS "${SKL_ICO};${CMAKE_SOURCE_DIR}/packaging/windows/skitterlark.manifest")

set(SKL_FONT_DIR /usr/share/fonts/truetype/dejavu)
foreach(font ${SKL_FONT_DIR}/DejaVuSans.ttf ${SKL_FONT_DIR}/DejaVuSans-Bold.ttf
    ${CMAKE_SOURCE_DIR}/packaging/windows/fonts.conf)
  get_filename_component(name ${font} NAME)
  configure_file(${font} ${CMAKE_BINARY_DIR}/fonts/${name} COPYONLY)
  configure_file(${font} ${CMAKE_BINARY_DIR}/tests/fonts/${name} COPYONLY)
endforeach()
