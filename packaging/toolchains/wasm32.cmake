# Release builds for WebAssembly with Debian's emscripten: the system
# libraries its package ships (its cache, which the release only reads), no
# ports; node runs a configure check's programs, without fetch, which this
# emscripten's loader would use on a file path.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
find_program(HDFMDX_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${HDFMDX_NODE};--no-experimental-fetch")
include(${CMAKE_CURRENT_LIST_DIR}/release-common.cmake)
