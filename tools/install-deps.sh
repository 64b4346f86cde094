#!/bin/sh
# Installs every Debian package that the build, the tests and the benchmark
# use, and sets up the 32-bit Windows rig: 32-bit Wine beside wine64, which
# this kernel can run only through binfmt_misc and qemu-i386.
# Safe to run again: what is present is left as it is; apt-get runs only
# when something is missing.
# Usage: tools/install-deps.sh [native|builds|all]
#   native  what building and running fardel-cli needs
#   builds  what every build of the tests needs, and the tools the Linux
#           tests call: all but Wine, Xvfb and qemu-user
#   all     everything the tests and the benchmark use (the default)
set -eu

NATIVE="build-essential g++ cmake ninja-build zlib1g-dev nlohmann-json3-dev libcli11-dev"
BUILDS="$NATIVE
  libgtest-dev googletest
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  gcc-multilib g++-multilib lib32z1-dev
  clang libclang-rt-14-dev
  pigz zip unzip gzip time bc bsdutils git file
  dpkg-dev man-db groff-base lintian
  dosfstools fusefat"
ALL="$BUILDS
  wine64 xvfb xauth
  wine32:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386
  libxfixes3:i386 libxcomposite1:i386 libxinerama1:i386 libxxf86vm1:i386
  libgnutls30:i386 fonts-wine"
# qemu-user comes from bookworm-backports: with bookworm's own qemu 7.2,
# 32-bit Wine spends a minute of processor time on each program it starts.
QEMU_AT_LEAST=1:8
BACKPORTS_SOURCE=/etc/apt/sources.list.d/bookworm-backports.sources
BINFMT=/proc/sys/fs/binfmt_misc

case "${1:-all}" in
  native) PACKAGES="$NATIVE"; rig=no ;;
  builds) PACKAGES="$BUILDS"; rig=no ;;
  all) PACKAGES="$ALL"; rig=yes ;;
  *) echo "usage: $0 [native|builds|all]" >&2; exit 2 ;;
esac
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# One look at the package database: "name[:arch] ii" for each installed package.
INSTALLED=$(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' 2>/dev/null || true)
NATIVE_ARCH=$(dpkg --print-architecture)
installed() {
  printf '%s\n' "$INSTALLED" | awk -v name="$1" -v native="$1:$NATIVE_ARCH" \
    '($1 == name || $1 == native) && $2 == "ii" { found = 1 } END { exit !found }'
}

qemu_is_recent() {
  installed qemu-user &&
    dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user)" ge "$QEMU_AT_LEAST"
}

has_backports_source() {
  grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/
}

. "$(dirname "$0")/debian-archive.sh"

add_backports_source() {
  uri=$(debian_archive_uri | head -n 1)
  if [ -z "$uri" ]; then
    echo "install-deps: no apt source for Debian bookworm is configured, so there is no" \
         "mirror to take bookworm-backports from" >&2
    exit 1
  fi
  echo "adding the bookworm-backports suite from the configured Debian archive: $BACKPORTS_SOURCE" >&2
  printf '%s\n' "Types: deb" "URIs: $uri" "Suites: bookworm-backports" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    $SUDO tee "$BACKPORTS_SOURCE" >/dev/null
}

install_packages() {
  missing=""
  for p in $PACKAGES; do
    installed "$p" || missing="$missing $p"
  done
  need_qemu=no
  [ "$rig" = yes ] && ! qemu_is_recent && need_qemu=yes
  [ -z "$missing" ] && [ "$need_qemu" = no ] && return 0

  case "$missing" in
    *:i386*)
      dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386 ;;
  esac
  [ "$need_qemu" = yes ] && ! has_backports_source && add_backports_source
  $SUDO apt-get update -qq
  if [ -n "$missing" ]; then
    echo "installing:$missing" >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      $missing >/dev/null
  fi
  if [ "$need_qemu" = yes ]; then
    echo "installing: qemu-user from bookworm-backports" >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      -t bookworm-backports qemu-user >/dev/null
  fi
}

# True when binfmt_misc is on and an enabled handler takes 32-bit x86 ELF
# programs (the magic of qemu-user's line), whatever its name and
# interpreter: a root made on a host that registered one already has it.
I386_ELF_MAGIC=7f454c4601010100000000000000000002000300
qemu_i386_enabled() {
  grep -qs '^enabled' "$BINFMT/status" || return 1
  for handler in "$BINFMT"/*; do
    case "$handler" in */status|*/register) continue ;; esac
    grep -qs '^enabled' "$handler" && grep -qs "^magic $I386_ELF_MAGIC" "$handler" && return 0
  done
  return 1
}

# Registers qemu-i386 as the handler of 32-bit ELF programs, with the line
# that qemu-user ships (comments removed). Wine's helpers are separate
# 32-bit programs started by exec, so running wine under qemu-i386 by hand
# would not do.
register_qemu_i386() {
  if [ ! -e "$BINFMT/register" ] &&
     ! $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT" 2>/dev/null; then
    echo "NOTE: binfmt_misc cannot be mounted on $BINFMT here, so 32-bit programs" \
         "cannot run; the test stage win32-run will be skipped." >&2
    return 0
  fi
  qemu_i386_enabled && return 0
  grep -v '^#' /usr/share/qemu/binfmt.d/qemu-i386.conf |
    $SUDO tee "$BINFMT/register" >/dev/null 2>&1 || true
  qemu_i386_enabled ||
    echo "NOTE: no enabled qemu-i386 handler in $BINFMT after registering one, so 32-bit" \
         "programs cannot run; the test stage win32-run will be skipped." >&2
}

install_packages
[ "$rig" = yes ] && register_qemu_i386
exit 0
