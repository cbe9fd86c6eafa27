# The Debian package, made by CPack from the install rules: the tools,
# their manual pages (compressed), the sample granule, the job array script, and
# the copyright and changelog files that a
# Debian package carries, generated from LICENSE and the release's version
# and date. The maintainer is set once, in HDFMDX_MAINTAINER, and where the
# source is published, in HDFMDX_REPOSITORY.

set(HDFMDX_MAINTAINER "hdfmdx developers <hdfmdx@example.org>" CACHE STRING
  "Who maintains the packages built from this tree, as NAME <ADDRESS>")
set(HDFMDX_REPOSITORY "" CACHE STRING
  "Where the packages' source is published (a git URL), for their homepage and repository fields; none when empty")
if(HDFMDX_REPOSITORY)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HDFMDX_REPOSITORY}")
endif()

# The release date in the form of a Debian changelog: "Mon, 21 Dec 2026 00:00:00 +0000".
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${HDFMDX_DATE}")
math(EXPR _month "${CMAKE_MATCH_2}")
math(EXPR _day "${CMAKE_MATCH_3}")
set(_year ${CMAKE_MATCH_1})
if(_month LESS 3)
  math(EXPR _zeller_month "${_month} + 12")
  math(EXPR _zeller_year "${_year} - 1")
else()
  set(_zeller_month ${_month})
  set(_zeller_year ${_year})
endif()
math(EXPR _weekday "(${_day} + (13 * (${_zeller_month} + 1)) / 5 + ${_zeller_year} + ${_zeller_year} / 4
  - ${_zeller_year} / 100 + ${_zeller_year} / 400) % 7")
set(_weekdays Sat Sun Mon Tue Wed Thu Fri)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _weekdays ${_weekday} _weekday_name)
math(EXPR _month_index "${_month} - 1")
list(GET _months ${_month_index} _month_name)
set(HDFMDX_DEBIAN_DATE "${_weekday_name}, ${_day} ${_month_name} ${_year} 00:00:00 +0000")

# copyright holds the licence's text as a paragraph of its own: each line
# indented, an empty line as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" HDFMDX_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" HDFMDX_LICENSE_TEXT "${HDFMDX_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" HDFMDX_LICENSE_TEXT "${HDFMDX_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " HDFMDX_LICENSE_TEXT " ${HDFMDX_LICENSE_TEXT}")
# hdfmdx-json has HDF5's archive linked in (and libaec's, where it is), as
# the system's packages ship them: their copyright files go beside
# hdfmdx's own, which names them, as their licences ask of a program that
# carries them.
set(HDFMDX_COPYRIGHT_COMMENT "")
set(HDFMDX_LINKED_COPYRIGHTS "")
if(HDFMDX_HDF5)
  set(_linked "")
  set(_packages hdf5 libhdf5-dev)
  if(HDF5_SZIP)
    list(APPEND _packages libaec libaec-dev)
  endif()
  while(_packages)
    list(POP_FRONT _packages _library _package)
    if(EXISTS /usr/share/doc/${_package}/copyright)
      configure_file(/usr/share/doc/${_package}/copyright copyright.${_library} COPYONLY)
      list(APPEND HDFMDX_LINKED_COPYRIGHTS ${CMAKE_CURRENT_BINARY_DIR}/copyright.${_library})
      list(APPEND _linked copyright.${_library})
    endif()
  endwhile()
  if(_linked)
    list(JOIN _linked " and " _linked)
    set(HDFMDX_COPYRIGHT_COMMENT "\nComment: hdfmdx-json has the HDF5 library linked in (with libaec's szip where\n Debian's is built with it); their copyright and licences, as Debian's packages\n ship them, are in ${_linked} beside this file.")
  endif()
endif()
configure_file(packaging/debian/copyright.in copyright @ONLY)
configure_file(packaging/debian/changelog.in changelog @ONLY)

# Debian's manual pages and changelogs are compressed, without a time stamp.
set(_compressed "")
set(_compressed_pages "")
foreach(_file IN LISTS HDFMDX_PAGES ITEMS changelog)
  add_custom_command(OUTPUT ${_file}.gz
    COMMAND gzip -9nc ${_file} > ${_file}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${_file} VERBATIM)
  list(APPEND _compressed ${_file}.gz)
  if(NOT _file STREQUAL "changelog")
    list(APPEND _compressed_pages ${CMAKE_CURRENT_BINARY_DIR}/${_file}.gz)
  endif()
endforeach()
add_custom_target(hdfmdx_compressed_docs ALL DEPENDS ${_compressed})

include(GNUInstallDirs)
install(TARGETS ${HDFMDX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${HDFMDX_LINKED_COPYRIGHTS}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample granule with the text hdfmdx writes for it, and the job array script.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sample/sample.hdf ${CMAKE_CURRENT_BINARY_DIR}/sample/sample.expected
  DESTINATION ${CMAKE_INSTALL_DATADIR}/hdfmdx)
install(PROGRAMS contrib/slurm/hdfmdx-array.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/hdfmdx)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hdfmdx)
set(CPACK_PACKAGE_CONTACT "${HDFMDX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "hdfmdx reads the CollectionMetadata, CoreMetadata and ArchiveMetadata
attributes of an HDF-EOS granule and writes their text, exactly as stored,
into a plain text file. hdfmdx-json writes the same metadata as JSON Lines,
losing no value.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
