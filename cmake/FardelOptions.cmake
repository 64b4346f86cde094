# fardel_options: the warnings, sanitizers and link settings that every
# target of this project builds with. Each target links it privately.
add_library(fardel_options INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(fardel_options INTERFACE -Wall -Wextra)
endif()

# A 32-bit POSIX build needs the large-file calls: without them readdir
# fails with EOVERFLOW on an entry of a large inode number, and stat on a
# file of 2 GiB or more.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_definitions(fardel_options INTERFACE _FILE_OFFSET_BITS=64)
endif()

if(FARDEL_SANITIZE)
  target_compile_options(fardel_options INTERFACE
    -fsanitize=${FARDEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(fardel_options INTERFACE -fsanitize=${FARDEL_SANITIZE})
endif()
if(FARDEL_FUZZ)
  target_compile_options(fardel_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(fardel_options INTERFACE -fsanitize=address,undefined)
endif()

if(MINGW)
  # The programs must run on a Windows without the compiler's DLLs, and two
  # builds of one commit must give the same bytes: no link time stamp. A
  # release is stripped by the linker, since strip would stamp the time.
  target_link_options(fardel_options INTERFACE
    -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp
    $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()
