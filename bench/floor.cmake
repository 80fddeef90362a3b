# The floor programs, the whole-program measurements against it, and what the
# frame-timing bench needs beyond the other benches: the SDL backend and a
# private X server.
find_package(X11 REQUIRED)
set(SKL_XVFB_SOURCE ${CMAKE_SOURCE_DIR}/tests/support/xvfb.cpp)
# GCC 12 at -O2 reports a false -Wrestrict inside std::string's operator+ there.
set_source_files_properties(${SKL_XVFB_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/measure.cpp PROPERTIES COMPILE_OPTIONS -Wno-restrict)

add_executable(skl_floor ${CMAKE_CURRENT_SOURCE_DIR}/floor.cpp)
target_link_libraries(skl_floor PRIVATE SDL2::SDL2 PkgConfig::CAIRO)
add_executable(skl_gl_floor ${CMAKE_CURRENT_SOURCE_DIR}/gl_floor.cpp)
target_link_libraries(skl_gl_floor PRIVATE SDL2::SDL2 PkgConfig::CAIRO OpenGL::GL)
add_executable(skl_light_floor ${CMAKE_CURRENT_SOURCE_DIR}/light_floor.cpp)
target_link_libraries(skl_light_floor PRIVATE SDL2::SDL2)
add_executable(skl_gl_clear_floor ${CMAKE_CURRENT_SOURCE_DIR}/gl_clear_floor.cpp)
target_link_libraries(skl_gl_clear_floor PRIVATE SDL2::SDL2 OpenGL::GL)
add_executable(skl_gl_upload_floor ${CMAKE_CURRENT_SOURCE_DIR}/gl_upload_floor.cpp)
target_link_libraries(skl_gl_upload_floor PRIVATE SDL2::SDL2 OpenGL::GL)

add_executable(skl_measure ${CMAKE_CURRENT_SOURCE_DIR}/measure.cpp ${SKL_XVFB_SOURCE}
  ${CMAKE_SOURCE_DIR}/tests/support/weston.cpp)
target_include_directories(skl_measure PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(skl_measure PRIVATE PkgConfig::CAIRO nlohmann_json::nlohmann_json X11::X11 X11::Xtst)
target_compile_definitions(skl_measure PRIVATE
  SKL_GAME_BINARY="$<TARGET_FILE:skitterlark>"
  SKL_FLOOR_BINARY="$<TARGET_FILE:skl_floor>"
  SKL_GL_FLOOR_BINARY="$<TARGET_FILE:skl_gl_floor>"
  SKL_LIGHT_FLOOR_BINARY="$<TARGET_FILE:skl_light_floor>"
  SKL_GL_CLEAR_FLOOR_BINARY="$<TARGET_FILE:skl_gl_clear_floor>"
  SKL_GL_UPLOAD_FLOOR_BINARY="$<TARGET_FILE:skl_gl_upload_floor>"
  SKL_RESULTS_FILE="${CMAKE_CURRENT_SOURCE_DIR}/RESULTS.md")
add_dependencies(skl_measure skitterlark skl_floor skl_gl_floor skl_light_floor skl_gl_clear_floor skl_gl_upload_floor)

if(TARGET timing_bench)
  target_sources(timing_bench PRIVATE ${SKL_XVFB_SOURCE})
  target_include_directories(timing_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(timing_bench PRIVATE skl_ui_sdl SDL2::SDL2 X11::X11 X11::Xtst)
endif()

if(TARGET gl_present_bench)
  target_sources(gl_present_bench PRIVATE ${SKL_XVFB_SOURCE})
  target_include_directories(gl_present_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(gl_present_bench PRIVATE skl_ui_sdl SDL2::SDL2 X11::X11 X11::Xtst)
endif()

if(TARGET resize_storm_bench)
  target_sources(resize_storm_bench PRIVATE ${SKL_XVFB_SOURCE})
  target_include_directories(resize_storm_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(resize_storm_bench PRIVATE skl_ui_sdl SDL2::SDL2 X11::X11 X11::Xtst)
endif()

if(TARGET raster_present_bench)
  target_sources(raster_present_bench PRIVATE ${SKL_XVFB_SOURCE} ${CMAKE_SOURCE_DIR}/tests/support/weston.cpp)
  target_include_directories(raster_present_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(raster_present_bench PRIVATE skl_ui_sdl SDL2::SDL2 X11::X11 X11::Xtst)
endif()
