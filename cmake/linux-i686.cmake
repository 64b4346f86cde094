set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The build machine's compilers, with their 32-bit libraries (gcc-multilib,
# g++-multilib); the compile flags are on every link line too.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
# Tests run under qemu-i386, which finds the 32-bit libraries under /.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /)
