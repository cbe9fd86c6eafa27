# The tool as WebAssembly, for one of two hosts (HDFMDX_WASM_HOST):
#   node  a program for Node.js that reads and writes the real files named
#         on its command line (NODERAWFS), with the native tool's streams
#         and exit status;
#   web   a module for a Web Worker (createHdfmdx), whose page mounts the
#         user's files (WORKERFS, read lazily) and calls main itself.
# hdfmdx-json is built the same way (createHdfmdxJson in a worker).
set(HDFMDX_WASM_HOST node CACHE STRING "The host of the WebAssembly build: node or web")
set_property(CACHE HDFMDX_WASM_HOST PROPERTY STRINGS node web)
foreach(program IN LISTS HDFMDX_PROGRAMS)
  target_link_options(${program} PRIVATE -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB)
  if(HDFMDX_WASM_HOST STREQUAL "node")
    # Compiled as it loads: this emscripten's loader would fetch() a path.
    target_link_options(${program} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0)
  elseif(HDFMDX_WASM_HOST STREQUAL "web")
    if(program STREQUAL "hdfmdx")
      set(export createHdfmdx)
    else()
      set(export createHdfmdxJson)
    endif()
    target_link_options(${program} PRIVATE -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=${export}
      -sINVOKE_RUN=0 -sFORCE_FILESYSTEM=1 -lworkerfs.js "-sEXPORTED_RUNTIME_METHODS=callMain,FS")
  else()
    message(FATAL_ERROR "HDFMDX_WASM_HOST is ${HDFMDX_WASM_HOST}: it must be node or web")
  endif()
endforeach()
