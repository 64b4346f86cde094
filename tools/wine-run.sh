#!/bin/sh
# Runs a Windows x86_64 program under wine64 with this checkout's own prefix.
# Drive R: is a spare drive whose root the tests may fill.
# Usage: tools/wine-run.sh PROGRAM.exe [ARGS...]
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX/drive_r"
if [ ! -e "$WINEPREFIX/dosdevices/r:" ]; then
  /usr/lib/wine/wine64 cmd /c exit 0 >/dev/null 2>&1 || true
  ln -sfn ../drive_r "$WINEPREFIX/dosdevices/r:"
fi
exec /usr/lib/wine/wine64 "$@"
