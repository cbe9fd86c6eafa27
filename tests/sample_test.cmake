# The sample granule extracts to its expected text, byte for byte.
execute_process(COMMAND ${TOOL} ${DIR}/sample.hdf ${DIR}/sample.met RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "hdfmdx ended with ${status}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/sample.met ${DIR}/sample.expected RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "sample.met differs from sample.expected")
endif()
