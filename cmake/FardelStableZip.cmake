# Run by CPack once it has made the release archive (CPACK_POST_BUILD_SCRIPTS):
# makes the archive again so that two builds of one commit give the same
# bytes. CPack's own writer stores each entry's access and change times; zip
# -X stores only the entry's time, which is set here to SOURCE_DATE_EPOCH or
# else the time of the commit being built, and the entries go in sorted order.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${CPACK_FARDEL_SOURCE_DIR}
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 315532800)  # 1980-01-01, the earliest time a zip entry can hold
endif()
math(EXPR epoch "${epoch} - ${epoch} % 2")  # a zip entry's time counts in steps of two seconds

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT entries)
execute_process(COMMAND touch -d @${epoch} ${entries}
                WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${archive})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CPACK_FARDEL_ZIP} -q -X -D -9 ${archive} ${entries}
                  WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
