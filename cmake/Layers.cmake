# Include roots that follow the layers. Each library gets a folder of its own under
# include/ in the build tree holding a link to its own source folder and nothing else,
# and publishes that folder to whoever links it. A file therefore sees only the folders
# of the libraries it links (itself, and what they pass on PUBLIC): an #include of a
# layer above fails to compile. Sources keep including "base/Text.h" and the like.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH TOLVANE_SOURCE_ROOT)

# tolvane_include_root(TARGET FOLDER): FOLDER is the path under src/, e.g. saleslist/workbook.
function(tolvane_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(link ${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(REMOVE ${link})
  file(CREATE_LINK ${TOLVANE_SOURCE_ROOT}/src/${folder} ${link} SYMBOLIC RESULT failed)
  if(failed)
    # A file system without symbolic links (Windows without developer mode): the whole
    # source tree then, which builds the same but no longer enforces the layers.
    message(WARNING "No symbolic link for ${target} (${failed}); its layer is not enforced")
    set(root ${TOLVANE_SOURCE_ROOT}/src)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
