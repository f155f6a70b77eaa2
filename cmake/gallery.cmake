# The gallery (scripts/gallery): a picture of every page, menu and window of
# the program, taken on a private X screen through the desktop tests' driver.
if(TARGET quellix_desktop)
  # Built with the tests, so a change of the driver that breaks it fails the build.
  add_executable(gallery ${CMAKE_SOURCE_DIR}/tools/gallery/main.cpp)
  target_link_libraries(gallery PRIVATE quellix_desktop)
  set_target_properties(gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  add_dependencies(gallery quellix)
endif()
