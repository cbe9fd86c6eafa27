# hdfmdx_layer(TARGET FOLDER): TARGET is the library of src/FOLDER, whose
# headers its users include as "FOLDER/NAME.h" through a root of their own
# that holds that folder and nothing else (a link to it in the build
# folder): so a target reaches the headers of the layers it links, and the
# build refuses an include of any other.
function(hdfmdx_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
