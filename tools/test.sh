#!/bin/sh
# Runs every test, stage by stage, and says how long each stage took. The
# stages build CMake presets (CMakePresets.json); one that has tests can be
# built and tested by hand too:
#   cmake --preset NAME && cmake --build --preset NAME && ctest --preset NAME
# Usage: tools/test.sh [STAGE...]
# Given stages run one after the other. Without any, all of them run, in
# three lanes side by side: the Linux builds in one, the x86_64 Windows build
# in another, the i686 release and its test build in the third; then kit,
# which packages what the first two made. No stage waits for another lane.
# The two Windows lanes drive windows each on an X display and in a Wine
# prefix of its own, so that neither takes the other's foreground. A lane's
# output is shown when it ends.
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
# The suite touches nothing outside the checkout: the temporary files of the
# tests and tools go to build-tmp, and the run fails when the entries of the
# root folder, the home folder or /tmp are not as they were once the
# packages were installed (machine_unchanged); a run of given stages
# compares over those stages, and only names what /tmp holds more.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
export WINEDEBUG=-all
export TMPDIR="$here/build-tmp"
mkdir -p "$TMPDIR"
# The programs that the tests run (Wine and its menus, fontconfig, Mesa,
# man-db, lintian...) keep their settings, data and caches in a home folder
# of the suite's own, below build-tmp, and so make nothing in the user's:
# the XDG folders for those that follow them, HOME itself for the others.
# The user's home folder is still the one whose entries are compared.
export FARDEL_USER_HOME="${FARDEL_USER_HOME:-${HOME:-/}}"
export HOME="$TMPDIR/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
# git, which reads the commit time of the release, keeps the user's settings.
[ -f "$FARDEL_USER_HOME/.gitconfig" ] && export GIT_CONFIG_GLOBAL="$FARDEL_USER_HOME/.gitconfig"

LINUX_LANE="native asan tsan m32 fuzz"
WIN64_LANE="win64"
WIN32_LANE="win32 win32-run"

# The entries of / and the home folder, one a line: kind and name, and for
# a file its size and time of change.
machine_picture() {
  find / "$FARDEL_USER_HOME" -mindepth 1 -maxdepth 1 \( -type f -printf '%y %p %s %T@\n' \) \
    -o -printf '%y %p\n' | LC_ALL=C sort
}

# The entries of /tmp but those that the X server and Wine keep there by
# design (lock files, sockets), and the temporary files of a compiler that
# another build on the machine runs (the suite's own go to build-tmp).
tmp_picture() {
  find /tmp -mindepth 1 -maxdepth 1 -printf '%y %p\n' |
    grep -Ev '^. /tmp/(\.(X11|ICE|XIM|font|Test)-unix|\.X[0-9]+-lock|\.?wine-[A-Za-z0-9]+)$' |
    grep -Ev '^f /tmp/cc[A-Za-z0-9]{6}(\.[a-z0-9]+)+$' | LC_ALL=C sort
}

# Into the folder $1.
take_pictures() {
  machine_picture >"$1/machine"
  tmp_picture >"$1/tmp"
}

# The entries of /tmp that are there now and were not when the pictures in
# the folder $1 were taken.
new_in_tmp() {
  tmp_picture | LC_ALL=C comm -13 "$1/tmp" -
}

# False, with what changed, when / or the home folder is not as the
# pictures in the folder $1 show it, or, with $2 "strict", /tmp holds an
# entry more; otherwise such entries are only named. A run of every stage
# is strict: it is what CI runs, on a machine of its own. Stages run by hand
# often share the machine with other work, whose files come and go in /tmp;
# an entry more counts only when it is still there ten seconds later.
machine_unchanged() {
  changed=$(machine_picture | diff "$1/machine" - | grep '^[<>]' || true)
  left=$(new_in_tmp "$1")
  if [ -n "$left" ]; then
    sleep 10
    left=$(new_in_tmp "$1")
  fi
  if [ -n "$left" ] && [ "$2" != strict ]; then
    echo "NOTE: /tmp holds entries that it did not hold when the stages began; this" \
         "run or other work on the machine made them:" >&2
    printf '%s\n' "$left" | sed 's/^/> /' >&2
    left=""
  fi
  [ -z "$changed$left" ] && return 0
  echo "FAIL: the tests changed the machine outside the checkout (< before, > after):" >&2
  [ -z "$changed" ] || printf '%s\n' "$changed" >&2
  [ -z "$left" ] || printf '%s\n' "$left" | sed 's/^/> /' >&2
  return 1
}

# Each stage of a lane runs as a program of its own, so that set -e holds
# inside it; the lane stops at the first stage that fails.
run_lane() {
  for stage in "$@"; do "$here/tools/test.sh" "$stage" || return 1; done
}

# In a run of every stage, Wine, Xvfb and qemu-user are installed while the
# first builds run; a stage that needs them waits here until they are.
await_rig() {
  [ -n "${FARDEL_RIG_INSTALLED:-}" ] || return 0
  while [ ! -s "$FARDEL_RIG_INSTALLED" ]; do sleep 1; done
  [ "$(cat "$FARDEL_RIG_INSTALLED")" = 0 ] && return 0
  echo "FAIL: tools/install-deps.sh all could not install Wine, Xvfb and qemu-user" >&2
  exit 1
}

if [ $# -eq 0 ]; then
  logs=$(mktemp -d)
  started=$(date +%s)
  "$here/tools/install-deps.sh" builds
  echo "=== the packages of the builds installed in $(( $(date +%s) - started )) s" >&2
  # The install adds entries of its own (/lib32): the picture to compare
  # with is taken once it is done. Only this run compares; its stages do not.
  ( code=0; "$here/tools/install-deps.sh" all >"$logs/install" 2>&1 || code=$?
    take_pictures "$logs"; echo $code >"$logs/installed" ) &
  installer=$!
  export FARDEL_DEPS_INSTALLED=1 FARDEL_RIG_INSTALLED="$logs/installed" FARDEL_MACHINE_WATCHED=1
  run_lane $LINUX_LANE >"$logs/linux" 2>&1 &
  linux=$!
  run_lane $WIN64_LANE >"$logs/win64" 2>&1 &
  win64=$!
  run_lane $WIN32_LANE >"$logs/win32" 2>&1 &
  win32=$!
  failed=""
  wait "$linux" || failed="$failed linux"
  wait "$win64" || failed="$failed win64"
  wait "$win32" || failed="$failed win32"
  # A lane that failed early leaves no install running behind the script.
  wait "$installer" || true
  for lane in linux win64 win32; do
    echo "=== the $lane lane" >&2
    cat "$logs/$lane" >&2
  done
  if [ -n "$failed" ]; then
    cat "$logs/install" >&2
    rm -rf "$logs"
    echo "FAILED: the lanes:$failed" >&2
    exit 1
  fi
  "$here/tools/test.sh" kit
  machine_unchanged "$logs" strict || { rm -rf "$logs"; exit 1; }
  rm -rf "$logs"
  echo "all tests passed in $(( $(date +%s) - started )) s, the install included" >&2
  exit 0
fi
[ -n "${FARDEL_DEPS_INSTALLED:-}" ] || "$here/tools/install-deps.sh" all
stages="$*"
pictures=""
if [ -z "${FARDEL_MACHINE_WATCHED:-}" ]; then
  pictures=$(mktemp -d)
  take_pictures "$pictures"
fi

# Called as a command of its own: on the left of && or in an if, set -e
# would not stop at a failed build.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# Makes the Wine prefix ([--win32]) if it is new, and waits for its server to
# end: started without the tests' X display, a server that lingers on would
# take in the tests' programs, and they could make no window.
warm_prefix() {
  tools/wine-run.sh "$@" cmd /c exit 0 >/dev/null 2>&1
  tools/wine-run.sh "$@" --wait
}

# This kernel runs 32-bit programs only through binfmt_misc and qemu-i386.
runs_32_bit_programs() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

for stage in $stages; do
  echo "=== $stage" >&2
  started=$(date +%s)
  case "$stage" in
    native|asan|tsan)
      build "$stage"
      ctest --preset "$stage" ;;
    m32)
      build m32
      await_rig
      ctest --preset m32 ;;
    # Each Windows build's tests have an X display of their own: the search
    # for a free one starts at a number of their own.
    win64)
      await_rig
      # A new Wine prefix takes a while to make: it is made while the build runs.
      warm_prefix &
      prefix=$!
      build win64
      wait "$prefix" || true
      xvfb-run -a -n 64 ctest --preset win64 ;;
    win32) "$here/tools/check-release.sh" ;;
    win32-run)
      await_rig
      if runs_32_bit_programs; then
        warm_prefix --win32 &
        prefix=$!
        build win32
        wait "$prefix" || true
        xvfb-run -a -n 32 ctest --preset win32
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
      await_rig
      "$here/tools/check-kit.sh" build build-win64 ;;
    fuzz) "$here/tools/fuzz.sh" 20 ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
  echo "=== $stage passed in $(( $(date +%s) - started )) s" >&2
done
if [ -n "$pictures" ]; then
  unchanged=yes
  machine_unchanged "$pictures" by-hand || unchanged=no
  rm -rf "$pictures"
  [ "$unchanged" = yes ]
fi
