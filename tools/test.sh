#!/bin/sh
# Runs every test, stage by stage, and says how long each stage took. The
# stages build CMake presets (CMakePresets.json); one that has tests can be
# built and tested by hand too:
#   cmake --preset NAME && cmake --build --preset NAME && ctest --preset NAME
# Usage: tools/test.sh [STAGE...]
#   native     preset native: the GoogleTest suites on Linux
#   asan       preset asan: the same under AddressSanitizer and
#              UndefinedBehaviorSanitizer
#   tsan       preset tsan: the same under ThreadSanitizer
#   m32        preset m32: the 32-bit Linux tamsel under qemu-i386
#   win64      preset win64: the Windows x86_64 build under wine64, window
#              tests on Xvfb
#   win32      tools/check-release.sh: the release (preset release) built
#              from clean, and the same archive from the i686 test build
#              (preset win32), the two archives compared and checked
#   win32-run  preset win32: the Windows i686 build under 32-bit Wine, window
#              tests on Xvfb; its fardel.exe and tamsel.dll compared with the
#              release's when stage win32 has made one; skipped where 32-bit
#              programs do not run
#   kit        tools/check-kit.sh: the support desk's kit, the .deb and the
#              win64 zip of fardel-cli, packaged from the builds of the
#              presets native and win64 (which have the kit presets' settings)
#   fuzz       tools/fuzz.sh (preset fuzz): each libFuzzer target for 20
#              seconds
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stages="${*:-native asan tsan m32 win64 win32 win32-run kit fuzz}"
"$here/tools/install-deps.sh" all
cd "$here"
export WINEDEBUG=-all

# Called as a command of its own: on the left of && or in an if, set -e
# would not stop at a failed build.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# This kernel runs 32-bit programs only through binfmt_misc and qemu-i386.
runs_32_bit_programs() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

for stage in $stages; do
  echo "=== $stage" >&2
  started=$(date +%s)
  case "$stage" in
    native|asan|tsan|m32)
      build "$stage"
      ctest --preset "$stage" ;;
    win64)
      build win64
      xvfb-run -a ctest --preset win64 ;;
    win32) "$here/tools/check-release.sh" ;;
    win32-run)
      if runs_32_bit_programs; then
        build win32
        xvfb-run -a ctest --preset win32
        # What ran is what is released, when stage win32 has made the release.
        if [ -d build-release ]; then
          for file in window/fardel.exe installer_ext/tamsel.dll; do
            cmp "build-win32/$file" "build-release/$file" ||
              { echo "FAIL: build-win32/$file is not the released one" >&2; exit 1; }
          done
        fi
      else
        echo "SKIPPED win32-run: 32-bit Wine (/usr/lib/wine/wine) does not start here;" \
             "32-bit programs need the binfmt_misc handler for qemu-i386 that" \
             "tools/install-deps.sh registers. The i686 fardel.exe and tamsel.dll are" \
             "checked as files (stage win32) but not run." >&2
      fi ;;
    kit)
      # Nothing is built again after the stages native and win64.
      for preset in native win64; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" --target fardel-cli
      done
      "$here/tools/check-kit.sh" build build-win64 ;;
    fuzz) "$here/tools/fuzz.sh" 20 ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
  echo "=== $stage passed in $(( $(date +%s) - started )) s" >&2
done
echo "all tests passed" >&2
