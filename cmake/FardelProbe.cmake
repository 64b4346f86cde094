# Run by the tests of fardel_forbid_include (FardelBoundaries.cmake):
# builds CONTROL, which must build, then PROBE, which must fail because
# HEADER itself is not found.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${CONTROL}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CONTROL}, which includes nothing, does not build:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${PROBE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${PROBE} builds: ${HEADER} is within its reach")
endif()
# GCC's words, then Clang's, for a header not found.
string(REPLACE "." "\\." header_pattern "${HEADER}")
if(NOT output MATCHES "${header_pattern}(: No such file|' file not found)")
  message(FATAL_ERROR "${PROBE} fails for another reason than ${HEADER} out of reach:\n${output}")
endif()
