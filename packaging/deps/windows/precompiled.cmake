# HDF4's and HDF5's libraries for Windows, each with the Windows headers its
# sources include as a precompiled header (hdf4-headers.h, hdf5-headers.h):
# with MinGW-w64 they are two thirds of each file's compile (HDF5's
# shlwapi.h brings in the COM headers), and every object is the same bytes
# as without. packaging/build-deps.sh has CMake include this file at the
# project(); the libraries' targets exist once the project's top-level
# CMakeLists.txt has been read.
if(PROJECT_NAME STREQUAL "HDF4")
  set(_hdfmdx_targets hdf-static mfhdf-static)
elseif(PROJECT_NAME STREQUAL "HDF5")
  set(_hdfmdx_targets hdf5-static)
else()
  message(FATAL_ERROR "no precompiled headers for the project ${PROJECT_NAME}")
endif()
string(TOLOWER "${PROJECT_NAME}" _hdfmdx_name)
set(_hdfmdx_headers "${CMAKE_CURRENT_LIST_DIR}/${_hdfmdx_name}-headers.h")
foreach(_hdfmdx_target IN LISTS _hdfmdx_targets)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
    CALL target_precompile_headers ${_hdfmdx_target} PRIVATE [[${_hdfmdx_headers}]])")
endforeach()
