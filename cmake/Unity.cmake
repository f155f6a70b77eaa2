# Each target compiles its sources in batches of about eight (a unity build):
# the standard and project headers are read once a batch instead of once a
# file, which halves a build from scratch on a small machine. A developer who
# rebuilds one file often can turn it off (-DCMAKE_UNITY_BUILD=OFF). Sources
# that cannot share a batch compile alone:
# those that include the X headers or the JPEG library's, directly or through
# a header of ours (Xlib defines macros such as KeyPress and Button1, the JPEG
# library FALSE and TRUE, that clash with names in the sources after them),
# and generated sources. Sources with options of
# their own compile alone anyway. In a batch the file-local names of its
# sources meet: scripts/check-file-local-names keeps each to one source of a
# target, reading the list of each target's sources written here.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "Compile each target's sources in batches")
# A source that compiles only after another of its batch (a header it does not
# include itself) would go unseen: with this on, every batched source of the
# libraries, the program, its modules and tools that is not the first of its
# batch is also compiled alone, parsed
# and checked with its target's flags but no code made (cmake/compile-alone),
# in a target of its own named <target>_alone. scripts/test-release builds so.
option(QUELLIX_ALONE_CHECK "Also compile each batched library and program source alone, without making code" OFF)

function(quellix_targets_in directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quellix_targets_in(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A batch of four or more ends after a source whose path hashes to a multiple
# of eight, or at sixteen sources: a source added or removed changes its own
# batch and seldom the next, not all the batches after it, which then come
# from the compiler cache. A batch is
# named by the hash of its first source, not by its place.
function(quellix_unity_groups target sources)
  list(SORT sources)
  set(group "")
  set(count 0)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
    string(MD5 hash "${name}")
    if(group STREQUAL "")
      string(SUBSTRING "${hash}" 0 8 group)
      set(group "${target}_${group}")
      set(count 0)
    endif()
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
    math(EXPR count "${count} + 1")
    string(SUBSTRING "${hash}" 0 1 digit)
    if((digit MATCHES "^[08]$" AND count GREATER_EQUAL 4) OR count EQUAL 16)
      set(group "")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# A target that compiles `sources` of `target` one by one with its flags, its
# include folders and what it links, after `target` is built (the sources may
# include what its build generates); its objects are empty stamps.
function(quellix_alone_check target sources)
  set(check ${target}_alone)
  add_library(${check} OBJECT ${sources})
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/compile-alone)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
    get_target_property(values ${target} ${property})
    if(values)
      set_property(TARGET ${check} APPEND PROPERTY ${property} ${values})
    endif()
  endforeach()
  add_dependencies(${check} ${target})
endfunction()

# Call once every target is defined.
function(quellix_unity_exclusions)
  set(listing "")
  set(checked_targets "")
  # Our headers that include the X headers, directly or through one another.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
  set(x_regex "#include <(X11/|jpeglib\\.h)")
  set(x_headers "")
  while(TRUE)
    set(found "")
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      if(NOT name IN_LIST x_headers)
        file(STRINGS ${header} x_include REGEX "${x_regex}")
        if(x_include)
          list(APPEND found ${name})
        endif()
      endif()
    endforeach()
    if(NOT found)
      break()
    endif()
    list(APPEND x_headers ${found})
    list(JOIN x_headers "|" x_names)
    string(REPLACE "." "\\." x_names "${x_names}")
    set(x_regex "#include [<\"](X11/|jpeglib\\.h|([^\">]*/)?(${x_names})[\">])")
  endwhile()

  quellix_targets_in(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(batched "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      if(source MATCHES "^${CMAKE_BINARY_DIR}/" OR NOT EXISTS ${source})
        continue()
      endif()
      string(APPEND listing "${target} ${source}\n")
      get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      file(STRINGS ${source} x_include REGEX "${x_regex}")
      if(NOT x_include AND NOT options)
        list(APPEND batched ${source})
      endif()
    endforeach()
    if(CMAKE_UNITY_BUILD)
      quellix_unity_groups(${target} "${batched}")
      # The test programs' sources are compiled in batches only.
      if(NOT source_dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
        set(batched_of_${target} ${batched})
        list(APPEND checked_targets ${target})
      endif()
    endif()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/quellix-target-sources.txt "${listing}")

  # A batch includes its sources in the target's order, and nothing comes
  # before its first source: the batch compiles that one alone. Only the later
  # ones are checked. A source that two targets of one folder share carries the
  # batch the last of them gave it, so the batches are read back once all are
  # made.
  if(NOT QUELLIX_ALONE_CHECK)
    return()
  endif()
  foreach(target IN LISTS checked_targets)
    set(seen "")
    set(later "")
    foreach(source IN LISTS batched_of_${target})
      get_source_file_property(group ${source} TARGET_DIRECTORY ${target} UNITY_GROUP)
      if(group IN_LIST seen)
        list(APPEND later ${source})
      else()
        list(APPEND seen ${group})
      endif()
    endforeach()
    if(later)
      quellix_alone_check(${target} "${later}")
    endif()
  endforeach()
endfunction()
