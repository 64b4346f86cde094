#!/bin/sh
# Installs every Debian package that the build, the tests and the benchmark use.
# Safe to run again: packages already present are left as they are.
set -eu

# Usage: tools/install-deps.sh [native|all]
#   native  what building and running fardel-cli needs
#   all     everything the tests and the benchmark use (the default)
NATIVE="build-essential g++ cmake ninja-build zlib1g-dev"
ALL="$NATIVE
  libgtest-dev googletest
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine64 xvfb xauth
  gcc-multilib g++-multilib lib32z1-dev qemu-user
  clang libclang-rt-14-dev
  pigz zip gzip time bc"

case "${1:-all}" in
  native) PACKAGES="$NATIVE" ;;
  all) PACKAGES="$ALL" ;;
  *) echo "usage: $0 [native|all]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$missing" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
