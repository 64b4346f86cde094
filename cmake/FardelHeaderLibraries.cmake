# fardel_header_libraries: the header-only libraries of the console tool,
# Debian's nlohmann-json (JSON output) and CLI11 (its options), from
# /usr/include. A Windows build must not get /usr/include itself on its
# include path, where glibc's headers would be taken for mingw-w64's, so
# every build gets a folder of its own that holds only links to the two.
foreach(library nlohmann/json.hpp CLI/CLI.hpp)
  string(MAKE_C_IDENTIFIER "FARDEL_HEADER_${library}" variable)
  find_path(${variable} ${library} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${variable})
    message(FATAL_ERROR "${library} is missing: tools/install-deps.sh installs it")
  endif()
  get_filename_component(folder ${library} DIRECTORY)
  set(links ${CMAKE_BINARY_DIR}/header-libraries)
  file(MAKE_DIRECTORY ${links})
  file(CREATE_LINK ${${variable}}/${folder} ${links}/${folder} SYMBOLIC)
endforeach()
add_library(fardel_header_libraries INTERFACE)
target_include_directories(fardel_header_libraries SYSTEM INTERFACE ${links})
