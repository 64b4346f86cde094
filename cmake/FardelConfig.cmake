# fardel_config: the generated header fardel_config.h with the version of
# project() and the build's settings, for the programs and the resource script.
if(NOT FARDEL_SUPPORT_ADDRESS MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+$")
  # It goes into a C string and onto the mail program's command line.
  message(FATAL_ERROR "FARDEL_SUPPORT_ADDRESS '${FARDEL_SUPPORT_ADDRESS}' is not a plain "
                      "e-mail address (letters, digits and ._+- around one @)")
endif()
if(NOT FARDEL_MAIL_LIMIT_MB MATCHES "^[1-9][0-9]?[0-9]?[0-9]?$")
  message(FATAL_ERROR "FARDEL_MAIL_LIMIT_MB '${FARDEL_MAIL_LIMIT_MB}' is not a whole number "
                      "of MB from 1 to 9999")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/fardel_config.h.in
               ${CMAKE_BINARY_DIR}/generated/fardel_config.h @ONLY)
add_library(fardel_config INTERFACE)
target_include_directories(fardel_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
