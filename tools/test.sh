#!/bin/sh
# Runs every test: native, under the sanitizers, the 32-bit library under
# qemu-i386, the Windows x86_64 build under wine64 (window tests on Xvfb),
# checks of the 32-bit Windows deliverables, and short fuzzing runs.
# Usage: tools/test.sh [STAGE...]   stages: native asan tsan m32 win64 win32 fuzz
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stages="${*:-native asan tsan m32 win64 win32 fuzz}"
"$here/tools/install-deps.sh" all

configure_and_test() {
  dir="$1"; shift
  echo "=== $dir" >&2
  cmake -S "$here" -B "$here/$dir" -G Ninja -DFARDEL_TESTS=ON "$@" >/dev/null
  cmake --build "$here/$dir"
  (cd "$here/$dir" && $runner ctest --output-on-failure -j2)
}

for stage in $stages; do
  runner=""
  case "$stage" in
    native) configure_and_test build ;;
    asan)
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        configure_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DFARDEL_SANITIZE=ON ;;
    tsan)
      TSAN_OPTIONS=halt_on_error=1 \
        configure_and_test build-tsan -DFARDEL_TESTS=ON -DCMAKE_C_FLAGS=-fsanitize=thread \
        -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread ;;
    m32)
      configure_and_test build-m32 -DFARDEL_PACKING=OFF -DFARDEL_GTEST_FROM_SOURCE=ON \
        -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
        -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386;-L;/" ;;
    win64)
      # One wine server for the whole run saves starting one per test.
      export WINEPREFIX="$here/build/wineprefix"
      runner="xvfb-run -a"
      configure_and_test build-win64 -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-x86_64.cmake" \
        -DFARDEL_GTEST_FROM_SOURCE=ON ;;
    win32)
      configure_and_test build-win32 -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" ;;
    fuzz) "$here/tools/fuzz.sh" 30 ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
done
echo "all tests passed" >&2
