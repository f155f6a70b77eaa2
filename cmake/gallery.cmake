# The gallery (scripts/gallery): a picture of every page, menu and window of
# the program, taken on a private X screen through the desktop tests' driver.
if(TARGET quellix_desktop)
  # Built by scripts/gallery only.
  add_executable(gallery EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/gallery/main.cpp)
  target_link_libraries(gallery PRIVATE quellix_desktop)
  set_target_properties(gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  add_dependencies(gallery quellix)
endif()
