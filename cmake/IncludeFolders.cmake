# Each library exports its own folders, and no more. Includes are written
# from the repository's root ("core/eventqueue.h"), but the root is on no
# include path: a library gets a folder of its own in the build tree,
# include/<library>/, that links to just the folders it owns. A source sees
# its own library's folders and those of the libraries it links, so a
# header from anywhere else (core including "scenario/...", scenario
# including "ui/...") is not found and the wrong include fails to build.
#
#   tarno_export_folders(<library> <folder>...)
#
# Folders are named from the repository's root. The links are made by CMake
# itself at configure time, so that a cross build (emcmake) makes them the
# same way; a web build of its own may include this file too.

get_filename_component(TARNO_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(tarno_export_folders library)
  set(exported "${CMAKE_BINARY_DIR}/include/${library}")
  # A folder taken off the list is no longer seen.
  file(GLOB present LIST_DIRECTORIES true RELATIVE "${exported}" "${exported}/*")
  foreach(name IN LISTS present)
    if(IS_SYMLINK "${exported}/${name}" AND NOT name IN_LIST ARGN)
      file(REMOVE "${exported}/${name}")
    endif()
  endforeach()
  foreach(folder IN LISTS ARGN)
    set(link "${exported}/${folder}")
    if(IS_SYMLINK "${link}")
      file(READ_SYMLINK "${link}" target)
      if(target STREQUAL "${TARNO_SOURCE_ROOT}/${folder}")
        continue()
      endif()
    endif()
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${TARNO_SOURCE_ROOT}/${folder}" "${link}" SYMBOLIC RESULT failure)
    if(failure)
      message(FATAL_ERROR "Could not link ${link} to ${TARNO_SOURCE_ROOT}/${folder}: ${failure}. "
        "The build needs a file system with symbolic links for its include folders.")
    endif()
  endforeach()
  target_include_directories(${library} PUBLIC "${exported}")
endfunction()
