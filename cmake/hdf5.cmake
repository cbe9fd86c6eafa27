# HDF5::archive: the HDF5 library's C archive, its headers and what it
# needs, for hdfmdx-json's reading of HDF-EOS5 granules. The archive, never
# the shared library: Debian's libhdf5.so loads 36 more (curl, TLS,
# Kerberos, LDAP), which costs a run 12 million instructions before it
# reads a byte, where the archive brings only the objects the reading
# calls. It is found in HDF5_ROOT, CMAKE_PREFIX_PATH or the system's
# folders, in include and lib or in their hdf5/serial (Debian's
# libhdf5-dev); HDF5_INCLUDE_DIR and HDF5_ARCHIVE may be set by hand.
find_path(HDF5_INCLUDE_DIR hdf5.h PATH_SUFFIXES hdf5/serial include/hdf5/serial)
find_library(HDF5_ARCHIVE NAMES libhdf5.a libhdf5-static.a PATH_SUFFIXES hdf5/serial)
if(NOT HDF5_INCLUDE_DIR OR NOT HDF5_ARCHIVE)
  message(FATAL_ERROR "HDF5's headers and archive (libhdf5.a) are not found: install libhdf5-dev, "
                      "or configure with -DHDFMDX_HDF5=OFF for a hdfmdx-json that does not read HDF-EOS5")
endif()
file(STRINGS "${HDF5_INCLUDE_DIR}/H5public.h" _hdf5_version REGEX "^#define H5_VERS_INFO ")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" HDF5_VERSION "${_hdf5_version}")
if(HDF5_VERSION VERSION_LESS 1.10.7)
  message(FATAL_ERROR "HDF5 ${HDF5_VERSION} in ${HDF5_INCLUDE_DIR} is older than 1.10.7, the first to open a file without a lock")
endif()
message(STATUS "HDF5 ${HDF5_VERSION}: ${HDF5_ARCHIVE}")
find_package(ZLIB REQUIRED)
# A WebAssembly build takes no threads: a thread-safe HDF5 is not built there.
if(NOT EMSCRIPTEN)
  find_package(Threads REQUIRED)
endif()
# Debian's archive is built with szip (libaec's libsz).
find_library(HDF5_SZIP NAMES libsz.a sz)
find_library(HDF5_AEC NAMES libaec.a aec)
add_library(HDF5::archive STATIC IMPORTED)
set_target_properties(HDF5::archive PROPERTIES IMPORTED_LOCATION "${HDF5_ARCHIVE}"
                                               INTERFACE_INCLUDE_DIRECTORIES "${HDF5_INCLUDE_DIR}")
# On Windows the library calls Winsock (gethostname) and the shell's path functions.
target_link_libraries(HDF5::archive INTERFACE $<$<BOOL:${HDF5_SZIP}>:${HDF5_SZIP}> $<$<BOOL:${HDF5_AEC}>:${HDF5_AEC}> ZLIB::ZLIB
                                              $<$<TARGET_EXISTS:Threads::Threads>:Threads::Threads> ${CMAKE_DL_LIBS} m
                                              "$<$<PLATFORM_ID:Windows>:ws2_32;shlwapi>")
