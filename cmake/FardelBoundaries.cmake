# fardel_forbid_include(NAME LIBRARY HEADER) keeps a boundary of the build:
# the test NAME compiles two probes as a source that links LIBRARY is
# compiled, one that includes HEADER, which must fail because HEADER is out
# of reach, and one that includes nothing, which must build (so that the
# first fails for that reason alone). The probes are built only by the test.
function(fardel_forbid_include name library header)
  if(NOT FARDEL_TESTS)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(WRITE ${dir}/reaches.cpp "#include \"${header}\"\n")
  file(WRITE ${dir}/control.cpp "int ${name}_control = 0;\n")
  add_library(${name}_reaches OBJECT EXCLUDE_FROM_ALL ${dir}/reaches.cpp)
  add_library(${name}_control OBJECT EXCLUDE_FROM_ALL ${dir}/control.cpp)
  target_link_libraries(${name}_reaches PRIVATE ${library})
  target_link_libraries(${name}_control PRIVATE ${library})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
    -DPROBE=${name}_reaches -DCONTROL=${name}_control -DHEADER=${header}
    -P ${PROJECT_SOURCE_DIR}/cmake/FardelProbe.cmake)
  # The probes are built in the build tree, one build at a time.
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK build_tree LABELS boundaries)
endfunction()
