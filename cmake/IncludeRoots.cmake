# Per-target include roots that enforce the layering.
#
# Sources include headers by their path from the project root
# ("platform/dialogs/Dialog.h"). Instead of putting the whole root on every
# include path, each target exposes only its own folder: the build tree gets
# an include root per target that holds a single symbolic link, named like
# the folder, to that folder. A target therefore sees the headers of the
# targets it links and of no others, and a page that includes the reader
# library's internals fails to compile.
#
#   ondrik_include_root(<target> <PUBLIC|INTERFACE|PRIVATE> <folder>...)
function(ondrik_include_root target visibility)
  set(root "${PROJECT_BINARY_DIR}/include-roots/${target}")
  # Links that an earlier configuration made, for folders that moved, go.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      file(REMOVE "${entry}")
    endif()
  endforeach()
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${visibility} "${root}")
endfunction()
