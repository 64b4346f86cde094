# The Windows release: fardel.exe, tamsel.dll and the user's ReadMe.txt in
# fardel-<version>-win32.zip (cpack, or the package target).
if(NOT (WIN32 AND FARDEL_PACKING))
  return()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/ReadMe.txt.in ${CMAKE_BINARY_DIR}/ReadMe.txt
               @ONLY NEWLINE_STYLE CRLF)
install(TARGETS fardel RUNTIME DESTINATION .)
install(TARGETS tamsel LIBRARY DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/ReadMe.txt DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(windows_flavour win32)
else()
  set(windows_flavour win64)
endif()
find_program(FARDEL_ZIP zip REQUIRED)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME fardel-${PROJECT_VERSION}-${windows_flavour})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FardelStableZip.cmake)
set(CPACK_FARDEL_ZIP ${FARDEL_ZIP})
set(CPACK_FARDEL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)
