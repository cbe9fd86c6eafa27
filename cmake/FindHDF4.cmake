# Finds the HDF4 library (the SD interface in libmfhdf, the base in libdf)
# where Debian's libhdf4-dev puts it: headers in include/hdf, no pkg-config.
#
# Defines HDF4_FOUND and the imported targets
#   HDF4::headers  the include directory alone
#   HDF4::df       libdf with the headers
#   HDF4::mfhdf    libmfhdf with libdf and the headers
# Set HDF4_USE_STATIC_LIBS to link libdf.a and libmfhdf.a instead.

find_path(HDF4_INCLUDE_DIR mfhdf.h PATH_SUFFIXES hdf)

if(HDF4_USE_STATIC_LIBS)
  set(_hdf4_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
find_library(HDF4_MFHDF_LIBRARY NAMES mfhdf)
find_library(HDF4_DF_LIBRARY NAMES df)
if(HDF4_USE_STATIC_LIBS)
  # What the archives need, as archives too where there are any, so that
  # the loader has fewer libraries to map at start-up.
  find_library(HDF4_JPEG_LIBRARY NAMES jpeg)
  find_library(HDF4_ZLIB_LIBRARY NAMES z)
  find_library(HDF4_TIRPC_LIBRARY NAMES tirpc)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${_hdf4_suffixes})
  find_library(HDF4_JPEG_LIBRARY NAMES jpeg)
  find_library(HDF4_ZLIB_LIBRARY NAMES z)
  find_library(HDF4_TIRPC_LIBRARY NAMES tirpc)
  mark_as_advanced(HDF4_JPEG_LIBRARY HDF4_ZLIB_LIBRARY HDF4_TIRPC_LIBRARY)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HDF4
  REQUIRED_VARS HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY HDF4_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "HDF4 (mfhdf.h, libmfhdf, libdf) was not found (on Debian: apt-get install libhdf4-dev)")
mark_as_advanced(HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY)

if(HDF4_FOUND AND NOT TARGET HDF4::mfhdf)
  add_library(HDF4::headers INTERFACE IMPORTED)
  set_target_properties(HDF4::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${HDF4_INCLUDE_DIR}")

  add_library(HDF4::df UNKNOWN IMPORTED)
  set_target_properties(HDF4::df PROPERTIES
    IMPORTED_LOCATION "${HDF4_DF_LIBRARY}"
    INTERFACE_LINK_LIBRARIES HDF4::headers)

  add_library(HDF4::mfhdf UNKNOWN IMPORTED)
  set_target_properties(HDF4::mfhdf PROPERTIES
    IMPORTED_LOCATION "${HDF4_MFHDF_LIBRARY}"
    INTERFACE_LINK_LIBRARIES HDF4::df)

  if(HDF4_USE_STATIC_LIBS)
    set_property(TARGET HDF4::df APPEND PROPERTY INTERFACE_LINK_LIBRARIES
      "${HDF4_JPEG_LIBRARY}" "${HDF4_ZLIB_LIBRARY}")
    if(HDF4_TIRPC_LIBRARY)
      set_property(TARGET HDF4::mfhdf APPEND PROPERTY INTERFACE_LINK_LIBRARIES "${HDF4_TIRPC_LIBRARY}")
    endif()
  endif()
endif()
