#!/bin/sh
# Runs a Windows program under Wine with this checkout's own prefix: x86_64
# programs under wine64 in build/wineprefix, and with --win32 i686 programs
# under 32-bit Wine in build/wineprefix32 (a prefix made with WINEARCH=win32).
# Drive R: is a spare drive whose root the tests may fill; drive Q: is one
# that a test may take away (its folder removed) to make it not ready.
# Usage: tools/wine-run.sh [--win32] PROGRAM.exe [ARGS...]
#        tools/wine-run.sh [--win32] --wait   waits until the prefix's Wine
#                                             server, if any, has ended
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--win32" ]; then
  shift
  wine=/usr/lib/wine/wine
  export WINEARCH=win32
  export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix32}"
else
  wine=/usr/lib/wine/wine64
  export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine finds a prefix's server by a folder below $TMPDIR: every start must
# look in the same place, or the prefix gets a second server. The suite's
# own TMPDIR (build-tmp) is not handed on.
export TMPDIR=/tmp
[ "${1:-}" = "--wait" ] && exec /usr/lib/wine/wineserver -w
# Wine names files in the locale's character set: without a UTF-8 locale (a
# bare root sets none) no name outside ASCII can be made.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8*|*utf8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX/drive_r" "$WINEPREFIX/drive_q"
[ -d "$WINEPREFIX/dosdevices" ] || "$wine" cmd /c exit 0 >/dev/null 2>&1 || true
[ -L "$WINEPREFIX/dosdevices/r:" ] || ln -sfn ../drive_r "$WINEPREFIX/dosdevices/r:"
[ -L "$WINEPREFIX/dosdevices/q:" ] || ln -sfn ../drive_q "$WINEPREFIX/dosdevices/q:"
exec "$wine" "$@"
