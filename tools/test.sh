#!/bin/sh
# Runs every test, stage by stage, and says how long each stage took. The
# stages build CMake presets (CMakePresets.json); one that has tests can be
# built and tested by hand too:
#   cmake --preset NAME && cmake --build --preset NAME && ctest --preset NAME
# Usage: tools/test.sh [STAGE...]
# Given stages run one after the other. Without any, all of them run, in two
# lanes side by side, the Linux builds in one and the Windows builds in the
# other, then kit, which packages what both made. No stage waits for the
# other lane, and the two lanes never test windows on the same display at
# once (the window tests are all in the Windows lane). A lane's output is
# shown when it ends.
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
# A lane's stages find the packages installed already.
[ -n "${FARDEL_DEPS_INSTALLED:-}" ] || "$here/tools/install-deps.sh" all
export FARDEL_DEPS_INSTALLED=1
cd "$here"
export WINEDEBUG=-all

LINUX_LANE="native asan tsan m32 fuzz"
WINDOWS_LANE="win64 win32 win32-run"

# Each stage of a lane runs as a program of its own, so that set -e holds
# inside it; the lane stops at the first stage that fails.
run_lane() {
  for stage in "$@"; do "$here/tools/test.sh" "$stage" || return 1; done
}

if [ $# -eq 0 ]; then
  logs=$(mktemp -d)
  started=$(date +%s)
  run_lane $LINUX_LANE >"$logs/linux" 2>&1 &
  linux=$!
  run_lane $WINDOWS_LANE >"$logs/windows" 2>&1 &
  windows=$!
  failed=""
  wait "$linux" || failed="$failed linux"
  wait "$windows" || failed="$failed windows"
  for lane in linux windows; do
    echo "=== the $lane lane" >&2
    cat "$logs/$lane" >&2
  done
  rm -rf "$logs"
  if [ -n "$failed" ]; then
    echo "FAILED: the lanes:$failed" >&2
    exit 1
  fi
  "$here/tools/test.sh" kit
  echo "all tests passed in $(( $(date +%s) - started )) s" >&2
  exit 0
fi
stages="$*"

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
      # A new Wine prefix takes a while to make: it is made while the build runs.
      tools/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 &
      prefix=$!
      build win64
      wait "$prefix" || true
      xvfb-run -a ctest --preset win64 ;;
    win32) "$here/tools/check-release.sh" ;;
    win32-run)
      if runs_32_bit_programs; then
        tools/wine-run.sh --win32 cmd /c exit 0 >/dev/null 2>&1 &
        prefix=$!
        build win32
        wait "$prefix" || true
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
