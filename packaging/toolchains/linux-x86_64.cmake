# Release builds for Linux on x86_64 with the host's GCC; libraries come from
# the release's own prefix (CMAKE_FIND_ROOT_PATH), never from the system.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER x86_64-linux-gnu-g++)
include(${CMAKE_CURRENT_LIST_DIR}/release-common.cmake)
