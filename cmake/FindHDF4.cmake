# Finds one installation of the HDF4 library (the SD interface in libmfhdf
# and the base library it is built on) and takes every part of it from there.
#
# The installation is the first of HDF4_ROOT, CMAKE_PREFIX_PATH and the
# system prefixes that holds any part of HDF4. In it, HDF4's own CMake
# package (hdf4-config.cmake, as HDF4 4.3 installs it) names the parts where
# there is one; otherwise the headers are looked for in include or
# include/hdf, and the libraries in lib, lib64, lib/hdf or lib64/hdf under
# the names each kind of build gives them:
#   mfhdf and df        Debian's libhdf4-dev, conda-forge, 4.2 built with configure
#   mfhdf and hdf       4.3 built with CMake
#   mfhdfalt and dfalt  Debian's libhdf4-alt-dev, the variant GDAL builds on
# Headers and libraries of different installations, or of different
# versions, are an error that names them. The version is read from the
# headers (hfile.h); one older than 4.1 release 5 is refused.
#
# Defines HDF4_FOUND, HDF4_VERSION and the imported targets
#   HDF4::headers  the include directory alone
#   HDF4::df       the base library with the headers
#   HDF4::mfhdf    the SD interface with the base library and the headers
# Set HDF4_USE_STATIC_LIBS to link the archives, and what they need as
# archives too where there are any. HDF4_INCLUDE_DIR, HDF4_MFHDF_LIBRARY and
# HDF4_DF_LIBRARY may be set by hand; they are checked the same way.

set(_hdf4_pairs mfhdf:df mfhdf:hdf mfhdfalt:dfalt)
set(_hdf4_library_dirs lib lib64 lib/hdf lib64/hdf)
if(CMAKE_LIBRARY_ARCHITECTURE)
  list(APPEND _hdf4_library_dirs lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()

# The installation prefix a header or library folder belongs to.
function(_hdf4_prefix_of path out)
  get_filename_component(path "${path}" REALPATH)
  foreach(tail IN ITEMS include/hdf include ${_hdf4_library_dirs})
    string(LENGTH "/${tail}" tail_length)
    string(LENGTH "${path}" path_length)
    if(path_length GREATER tail_length)
      math(EXPR at "${path_length} - ${tail_length}")
      string(SUBSTRING "${path}" ${at} -1 end)
      if(end STREQUAL "/${tail}")
        string(SUBSTRING "${path}" 0 ${at} prefix)
        set(${out} "${prefix}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The parts that HDF4's own CMake package in root names, if it has one.
function(_hdf4_from_package root)
  unset(hdf4_DIR CACHE)
  find_package(hdf4 CONFIG QUIET NO_DEFAULT_PATH PATHS "${root}")
  if(NOT hdf4_FOUND)
    unset(hdf4_DIR CACHE)
    return()
  endif()
  if(HDF4_USE_STATIC_LIBS)
    set(kind static)
  else()
    set(kind shared)
  endif()
  foreach(part IN ITEMS mfhdf hdf)
    if(NOT TARGET ${part}-${kind})
      message(FATAL_ERROR "HDF4's CMake package in ${hdf4_DIR} has no ${kind} library ${part}")
    endif()
    get_target_property(configurations ${part}-${kind} IMPORTED_CONFIGURATIONS)
    list(GET configurations 0 configuration)
    get_target_property(location ${part}-${kind} IMPORTED_LOCATION_${configuration})
    set(_hdf4_${part} "${location}")
  endforeach()
  get_target_property(include_dirs hdf-${kind} INTERFACE_INCLUDE_DIRECTORIES)
  list(GET include_dirs 0 include_dir)
  set(_hdf4_include "${include_dir}" PARENT_SCOPE)
  set(_hdf4_mfhdf "${_hdf4_mfhdf}" PARENT_SCOPE)
  set(_hdf4_df "${_hdf4_hdf}" PARENT_SCOPE)
  set(_hdf4_package "${hdf4_DIR}" PARENT_SCOPE)
endfunction()

# The headers and libraries in root, or what of them is there.
function(_hdf4_from_prefix root)
  find_path(include_dir mfhdf.h PATHS "${root}/include/hdf" "${root}/include" NO_DEFAULT_PATH NO_CACHE)
  list(TRANSFORM _hdf4_library_dirs PREPEND "${root}/" OUTPUT_VARIABLE dirs)
  foreach(pair IN LISTS _hdf4_pairs)
    string(REPLACE ":" ";" names "${pair}")
    list(GET names 0 mfhdf_name)
    list(GET names 1 df_name)
    find_library(mfhdf NAMES ${mfhdf_name} PATHS ${dirs} NO_DEFAULT_PATH NO_CACHE)
    if(mfhdf)
      get_filename_component(dir "${mfhdf}" DIRECTORY)
      find_library(df NAMES ${df_name} PATHS "${dir}" NO_DEFAULT_PATH NO_CACHE)
      if(df)
        break()
      endif()
      unset(mfhdf)
    endif()
  endforeach()
  if(include_dir)
    string(REGEX REPLACE "/$" "" include_dir "${include_dir}")
    set(_hdf4_include "${include_dir}" PARENT_SCOPE)
  endif()
  if(mfhdf AND df)
    set(_hdf4_mfhdf "${mfhdf}" PARENT_SCOPE)
    set(_hdf4_df "${df}" PARENT_SCOPE)
  endif()
endfunction()

# Walks the roots and sets the cache entries from the first installation
# found. A part set by hand pins the search to its own installation.
function(_hdf4_search)
  set(roots ${HDF4_ROOT})
  if(NOT roots)
    set(roots $ENV{HDF4_ROOT})
  endif()
  if(NOT roots)
    # A list in the host's own form: colons, or semicolons on Windows.
    file(TO_CMAKE_PATH "$ENV{CMAKE_PREFIX_PATH}" from_environment)
    set(roots ${CMAKE_PREFIX_PATH} ${from_environment} ${CMAKE_SYSTEM_PREFIX_PATH})
  endif()
  foreach(part IN ITEMS HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY)
    if(${part})
      get_filename_component(dir "${${part}}" DIRECTORY)
      if(part STREQUAL "HDF4_INCLUDE_DIR")
        set(dir "${${part}}")
      endif()
      _hdf4_prefix_of("${dir}" pinned)
      set(roots "${pinned}")
      break()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES roots)
  if(HDF4_USE_STATIC_LIBS)
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  endif()
  foreach(root IN LISTS roots)
    _hdf4_from_package("${root}")
    if(NOT _hdf4_package)
      _hdf4_from_prefix("${root}")
    endif()
    if(_hdf4_include OR _hdf4_mfhdf)
      set(found_in "${root}")
      break()
    endif()
  endforeach()
  if(_hdf4_package)
    message(STATUS "HDF4's CMake package: ${_hdf4_package}")
  endif()
  if(_hdf4_include AND NOT _hdf4_mfhdf)
    find_library(elsewhere NAMES mfhdf mfhdfalt PATH_SUFFIXES hdf NO_CACHE)
    if(elsewhere)
      set(elsewhere " The first HDF4 library found elsewhere is ${elsewhere}.")
    endif()
    message(FATAL_ERROR "HDF4's headers are in ${_hdf4_include}, but its libraries are not beside them "
      "(libmfhdf with libdf or libhdf, or libmfhdfalt with libdfalt, in ${found_in}/lib, lib64, lib/hdf or lib64/hdf)."
      "${elsewhere} Headers and libraries must come from one installation: point HDF4_ROOT at a whole one.")
  elseif(_hdf4_mfhdf AND NOT _hdf4_include)
    find_path(elsewhere mfhdf.h PATH_SUFFIXES hdf NO_CACHE)
    if(elsewhere)
      set(elsewhere " The first HDF4 headers found elsewhere are in ${elsewhere}.")
    endif()
    message(FATAL_ERROR "HDF4's libraries are in ${found_in} (${_hdf4_mfhdf}), but its headers are not beside them "
      "(mfhdf.h in ${found_in}/include or ${found_in}/include/hdf)."
      "${elsewhere} Headers and libraries must come from one installation: point HDF4_ROOT at a whole one.")
  endif()
  foreach(entry IN ITEMS "HDF4_INCLUDE_DIR:include:PATH:HDF4's include folder"
      "HDF4_MFHDF_LIBRARY:mfhdf:FILEPATH:HDF4's SD interface library" "HDF4_DF_LIBRARY:df:FILEPATH:HDF4's base library")
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 part)
    list(GET entry 2 type)
    list(GET entry 3 help)
    if(NOT ${name})
      set(${name} "${_hdf4_${part}}" CACHE ${type} "${help}" FORCE)
    endif()
  endforeach()
endfunction()

if(NOT HDF4_INCLUDE_DIR OR NOT HDF4_MFHDF_LIBRARY OR NOT HDF4_DF_LIBRARY)
  _hdf4_search()
endif()
mark_as_advanced(HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY)

# One installation, one version: the headers' prefix is the libraries', and
# the version string compiled into the base library is the headers'.
if(HDF4_INCLUDE_DIR AND HDF4_MFHDF_LIBRARY AND HDF4_DF_LIBRARY)
  _hdf4_prefix_of("${HDF4_INCLUDE_DIR}" _hdf4_header_prefix)
  foreach(_hdf4_library IN ITEMS "${HDF4_MFHDF_LIBRARY}" "${HDF4_DF_LIBRARY}")
    get_filename_component(_hdf4_dir "${_hdf4_library}" DIRECTORY)
    _hdf4_prefix_of("${_hdf4_dir}" _hdf4_library_prefix)
    if(NOT _hdf4_library_prefix STREQUAL _hdf4_header_prefix)
      message(FATAL_ERROR "HDF4's headers (${HDF4_INCLUDE_DIR}) and its library ${_hdf4_library} "
        "come from different installations. Point HDF4_ROOT at one whole installation, in a new build folder.")
    endif()
  endforeach()

  file(STRINGS "${HDF4_INCLUDE_DIR}/hfile.h" _hdf4_defines REGEX "^#define[ \t]+LIBVER_(MAJOR|MINOR|RELEASE|STRING)[ \t]")
  foreach(_hdf4_part IN ITEMS MAJOR MINOR RELEASE)
    string(REGEX REPLACE ".*#define[ \t]+LIBVER_${_hdf4_part}[ \t]+([0-9]+).*" "\\1" _hdf4_${_hdf4_part} "${_hdf4_defines}")
  endforeach()
  string(REGEX REPLACE ".*#define[ \t]+LIBVER_STRING[ \t]+\"([^\"]*)\".*" "\\1" _hdf4_header_string "${_hdf4_defines}")
  set(HDF4_VERSION "${_hdf4_MAJOR}.${_hdf4_MINOR}.${_hdf4_RELEASE}")
  if(HDF4_VERSION VERSION_LESS 4.1.5)
    message(FATAL_ERROR "HDF4 ${_hdf4_MAJOR}.${_hdf4_MINOR} release ${_hdf4_RELEASE} in ${HDF4_INCLUDE_DIR} is too old: "
      "hdfmdx needs 4.1 release 5 or later.")
  endif()
  file(STRINGS "${HDF4_DF_LIBRARY}" _hdf4_library_string LIMIT_COUNT 1 REGEX "^HDF Version [0-9]+\\.[0-9]+ Release ")
  if(_hdf4_library_string AND NOT _hdf4_library_string STREQUAL _hdf4_header_string)
    message(FATAL_ERROR "HDF4's headers in ${HDF4_INCLUDE_DIR} are \"${_hdf4_header_string}\", "
      "but ${HDF4_DF_LIBRARY} is \"${_hdf4_library_string}\": headers and libraries of different versions. "
      "Point HDF4_ROOT at one whole installation, in a new build folder.")
  endif()
endif()

if(HDF4_USE_STATIC_LIBS)
  # What the archives need, as archives too where there are any, so that
  # the loader has fewer libraries to map at start-up. HDF4 before 4.3 takes
  # its XDR from TI-RPC; 4.3 has its own.
  set(_hdf4_needs jpeg z)
  if(HDF4_VERSION VERSION_LESS 4.3)
    list(APPEND _hdf4_needs tirpc)
  endif()
  set(_hdf4_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  foreach(_hdf4_suffix_list IN ITEMS ".a" "${_hdf4_suffixes}")
    set(CMAKE_FIND_LIBRARY_SUFFIXES ${_hdf4_suffix_list})
    foreach(_hdf4_need IN LISTS _hdf4_needs)
      string(TOUPPER "${_hdf4_need}" _hdf4_NEED)
      find_library(HDF4_${_hdf4_NEED}_LIBRARY NAMES ${_hdf4_need})
      mark_as_advanced(HDF4_${_hdf4_NEED}_LIBRARY)
    endforeach()
  endforeach()
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${_hdf4_suffixes})
endif()

# The line printed is the one below, which names every part.
set(_hdf4_quietly ${HDF4_FIND_QUIETLY})
set(HDF4_FIND_QUIETLY TRUE)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HDF4
  REQUIRED_VARS HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY HDF4_INCLUDE_DIR
  VERSION_VAR HDF4_VERSION
  REASON_FAILURE_MESSAGE "HDF4 (mfhdf.h, libmfhdf with libdf or libhdf, or the alt variants) was not found. On Debian: apt-get install libhdf4-dev (or libhdf4-alt-dev), elsewhere set HDF4_ROOT.")
set(HDF4_FIND_QUIETLY ${_hdf4_quietly})
if(HDF4_FOUND AND NOT HDF4_FIND_QUIETLY)
  find_package_message(HDF4
    "HDF4 ${HDF4_VERSION}: headers ${HDF4_INCLUDE_DIR}, libraries ${HDF4_MFHDF_LIBRARY} and ${HDF4_DF_LIBRARY}"
    "[${HDF4_INCLUDE_DIR}][${HDF4_MFHDF_LIBRARY}][${HDF4_DF_LIBRARY}]")
endif()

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
    # HDF4's XDR layer takes htonl from the socket library on Windows.
    if(WIN32)
      set(_hdf4_system ws2_32)
    else()
      set(_hdf4_system m)
    endif()
    set_property(TARGET HDF4::df APPEND PROPERTY INTERFACE_LINK_LIBRARIES
      "${HDF4_JPEG_LIBRARY}" "${HDF4_Z_LIBRARY}" ${_hdf4_system})
    if(HDF4_TIRPC_LIBRARY)
      set_property(TARGET HDF4::mfhdf APPEND PROPERTY INTERFACE_LINK_LIBRARIES "${HDF4_TIRPC_LIBRARY}")
    endif()
  endif()
endif()
