#!/bin/sh
# Runs the whole test command in a bare Debian 12 root (debootstrap's
# minbase variant), as a new user on a new machine would: whatever the
# install script does not name is not there. The root is made afresh from
# the Debian archive this machine's apt uses, gets a clone of this checkout
# and runs tools/test.sh in it. Needs root; debootstrap is installed when
# missing. The 32-bit programs run through this kernel's binfmt_misc
# handler, which the root shares with the machine.
# Usage: tools/check-bare-debian.sh [ROOT]   (default /var/tmp/fardel-bare)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-/var/tmp/fardel-bare}
. "$here/tools/debian-archive.sh"

mounted_below() {
  awk -v root="$root" 'index($2, root "/") == 1 { found = 1 } END { exit !found }' /proc/mounts
}
leave_root() {
  for m in dev sys proc; do umount -R "$root/$m" 2>/dev/null || true; done
}
trap leave_root EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

uri=$(debian_archive_uri | head -n 1)
[ -n "$uri" ] || { echo "no apt source for Debian bookworm is configured" >&2; exit 1; }
command -v debootstrap >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null

leave_root
# Never remove a root that still has the machine's /dev or /proc in it.
if mounted_below; then
  echo "something is still mounted below $root; it is left as it is" >&2
  exit 1
fi
rm -rf --one-file-system "$root"
started=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$uri" >/dev/null
echo "=== the minbase root took $(( $(date +%s) - started )) s" >&2
git clone -q "$here" "$root/root/fardel"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
started=$(date +%s)
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  sh -c 'cd /root/fardel && ./.ci/run'
echo "=== the test command, install included, passed in the bare root in" \
  "$(( $(date +%s) - started )) s" >&2
