# Hardening for everything the including project builds, where the toolchain
# knows each measure: fortified C library calls (level 3, or 2 where the
# compiler lacks 3), strong stack protector, stack clash protection,
# control-flow protection (x86), position-independent executables, and for
# ELF a read-only relocation table bound at start-up and a stack that is not
# executable; for Windows, ASLR with high entropy and DEP. The project
# includes it; the release builds HDF4, zlib and JPEG with it too, through
# CMAKE_PROJECT_INCLUDE, which includes it after each of their project() calls.
# HDFMDX_HARDENING_OMIT lists measures to leave out (fortify,
# stack-protector, stack-clash, cf-protection, pie, relro, now, noexecstack),
# for a toolchain that has trouble with one, or to measure what one costs.
# WebAssembly has none of these measures to take: its code cannot be
# written to or jumped into, and its C library fortifies nothing.
get_property(_hardening_done GLOBAL PROPERTY HDFMDX_HARDENING_DONE)
if(_hardening_done OR EMSCRIPTEN)
  return()
endif()
set_property(GLOBAL PROPERTY HDFMDX_HARDENING_DONE TRUE)

include(CheckCompilerFlag)
include(CheckLinkerFlag)
include(CheckSourceCompiles)
include(CheckPIESupported)

get_property(_hardening_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
list(FILTER _hardening_languages INCLUDE REGEX "^(C|CXX)$")
list(GET _hardening_languages 0 _hardening_language)

# Whether a measure is in HDFMDX_HARDENING_OMIT (IN_LIST is not at hand
# under the policies of an older project).
function(_hardening_omitted measure out)
  list(FIND HDFMDX_HARDENING_OMIT "${measure}" at)
  if(at EQUAL -1)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# _hardening_flag(COMPILE|LINK MEASURE FLAG): the flag, where the toolchain
# takes it and the measure is not omitted; _hardening_added says whether it
# was (the probe's cached result says only what the toolchain takes). A
# compile flag is added for C and C++ only: the resource compiler of a
# Windows build takes none of them.
function(_hardening_flag kind measure flag)
  set(_hardening_added FALSE PARENT_SCOPE)
  _hardening_omitted(${measure} omitted)
  if(omitted)
    return()
  endif()
  if(kind STREQUAL "COMPILE")
    string(MAKE_C_IDENTIFIER "HDFMDX_HAS${flag}" known)
    check_compiler_flag(${_hardening_language} "${flag}" ${known})
    if(${known})
      add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${flag}>")
      set(_hardening_added TRUE PARENT_SCOPE)
    endif()
  else()
    string(MAKE_C_IDENTIFIER "HDFMDX_LINKS${flag}" known)
    check_linker_flag(${_hardening_language} "${flag}" ${known})
    if(${known})
      add_link_options("${flag}")
      set(_hardening_added TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The stack protector is a link flag too: MinGW-w64 then links libssp,
# which has the protector's and the fortified calls' runtime.
_hardening_flag(COMPILE stack-protector -fstack-protector-strong)
if(_hardening_added)
  add_link_options("$<$<LINK_LANGUAGE:C,CXX>:-fstack-protector-strong>")
  set(_hardening_link_options -fstack-protector-strong)
endif()

# The C library warns when it cannot fortify at the level asked for.
set(_hardening_probe "#include <string.h>\nint main(int c, char **v) { char b[4]; strcpy(b, v[c - 1]); return b[0]; }\n")
set(_hardening_levels 3 2)
_hardening_omitted(fortify _hardening_omit_fortify)
if(_hardening_omit_fortify)
  set(_hardening_levels)
endif()
foreach(level IN LISTS _hardening_levels)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level} -Werror")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${_hardening_link_options})
  check_source_compiles(${_hardening_language} "${_hardening_probe}" HDFMDX_FORTIFY_${level})
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(HDFMDX_FORTIFY_${level})
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-U_FORTIFY_SOURCE>"
      "$<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=${level}>")
    break()
  endif()
endforeach()

# Windows probes every large stack frame already, and MinGW-w64's GCC 12
# fails (an internal error) on stack clash protection in some functions.
if(NOT WIN32)
  _hardening_flag(COMPILE stack-clash -fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  _hardening_flag(COMPILE cf-protection -fcf-protection)
endif()

# Executables link as PIE under policy CMP0083; a library project of an
# older CMake gets position-independent code alone, which is all it needs.
cmake_policy(GET CMP0083 _hardening_pie)
_hardening_omitted(pie _hardening_omit_pie)
if(NOT _hardening_omit_pie)
  if(_hardening_pie STREQUAL "NEW")
    check_pie_supported(LANGUAGES ${_hardening_language})
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
if(WIN32)
  foreach(flag IN ITEMS dynamicbase high-entropy-va nxcompat)
    _hardening_flag(LINK ${flag} "LINKER:--${flag}")
  endforeach()
else()
  foreach(flag IN ITEMS relro now noexecstack)
    _hardening_flag(LINK ${flag} "LINKER:-z,${flag}")
  endforeach()
endif()
