# What every release toolchain shares: libraries, headers and CMake packages
# are found only in the release's prefix (HDFMDX_RELEASE_PREFIX, passed down
# to try_compile projects too), programs only on the host.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HDFMDX_RELEASE_PREFIX)
set(CMAKE_FIND_ROOT_PATH "${HDFMDX_RELEASE_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
