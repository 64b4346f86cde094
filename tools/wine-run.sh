#!/bin/sh
# Runs a Windows x86_64 program under wine64 with this checkout's own prefix.
# Drive R: is a spare drive whose root the tests may fill; drive Q: is one
# that a test may take away (its folder removed) to make it not ready.
# Usage: tools/wine-run.sh PROGRAM.exe [ARGS...]
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX/drive_r" "$WINEPREFIX/drive_q"
[ -d "$WINEPREFIX/dosdevices" ] || /usr/lib/wine/wine64 cmd /c exit 0 >/dev/null 2>&1 || true
[ -L "$WINEPREFIX/dosdevices/r:" ] || ln -sfn ../drive_r "$WINEPREFIX/dosdevices/r:"
[ -L "$WINEPREFIX/dosdevices/q:" ] || ln -sfn ../drive_q "$WINEPREFIX/dosdevices/q:"
exec /usr/lib/wine/wine64 "$@"
