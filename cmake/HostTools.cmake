# make_icon runs on the build machine while fardel is built. A native build
# makes it as a target of its own; a cross build makes it with the build
# machine's compiler, in a separate build under host-tools/.
# Sets MAKE_ICON (the program) and MAKE_ICON_TARGET (what builds it).
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host-tools)
  set(MAKE_ICON ${host_dir}/make_icon${CMAKE_HOST_EXECUTABLE_SUFFIX})
  ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${MAKE_ICON})
  set(MAKE_ICON_TARGET host_tools)
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools ${CMAKE_BINARY_DIR}/host-tools)
  set(MAKE_ICON $<TARGET_FILE:make_icon>)
  set(MAKE_ICON_TARGET make_icon)
endif()
