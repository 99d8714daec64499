# Gives a target an include folder that holds only the named source folders
# (as links), so that #include "platform/bitmap.h" works while the rest of the
# source tree stays out of the target's sight: a target sees its own headers
# and the public headers of what it links, nothing else.
function(pendrix_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
