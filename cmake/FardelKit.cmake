# The support desk's kit, when FARDEL_KIT is on: fardel-cli as a Debian
# package (the program in /usr/bin and its manual page) on Linux, and as
# fardel-cli-<version>-win64.zip (fardel-cli.exe and a ReadMe.txt) on
# Windows. The workflow presets kit-linux and kit-win64 make them
# (tools/make-kit.sh, both); they build only what the kit holds.
if(WIN32)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/FardelCliReadMe.txt.in ${CMAKE_BINARY_DIR}/ReadMe.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS fardel-cli RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/ReadMe.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME fardel-cli-${PROJECT_VERSION}-win64)
else()
  set(manual ${CMAKE_BINARY_DIR}/fardel-cli.1)
  configure_file(${CMAKE_SOURCE_DIR}/console/fardel-cli.1 ${manual} @ONLY)
  # gzip -n: no name or time stamp in the compressed page.
  add_custom_command(OUTPUT ${manual}.gz
    COMMAND gzip -9 -n -c ${manual} > ${manual}.gz
    DEPENDS ${manual})
  # The package's copyright file and changelog, which Debian asks of every
  # package; the changelog is dated from SOURCE_DATE_EPOCH when it is set.
  string(TIMESTAMP FARDEL_KIT_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(doc ${CMAKE_BINARY_DIR}/doc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/FardelCliCopyright.in ${doc}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/FardelCliChangelog.in ${doc}/changelog @ONLY)
  # A native package (no Debian revision in its version) keeps its changelog
  # as changelog.gz.
  add_custom_command(OUTPUT ${doc}/changelog.gz
    COMMAND gzip -9 -n -c ${doc}/changelog > ${doc}/changelog.gz
    DEPENDS ${doc}/changelog)
  add_custom_target(fardel_cli_manual ALL DEPENDS ${manual}.gz ${doc}/changelog.gz)
  install(TARGETS fardel-cli RUNTIME DESTINATION bin)
  install(FILES ${manual}.gz DESTINATION share/man/man1)
  install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION share/doc/fardel-cli)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME fardel-cli)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # fardel-cli_<version>_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # Depends from the libraries it links
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora support desk <${FARDEL_SUPPORT_ADDRESS}>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "reads and checks Velmora support files (SupportFile.dat), and makes them")
  # The lines of the long description stay within 80 columns.
  set(CPACK_PACKAGE_DESCRIPTION "fardel-cli lists, verifies and extracts the support files\n\
that Velmora users send, and packs a Velmora folder into one.")
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
