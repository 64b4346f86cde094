#!/bin/sh
# Runs a Windows x86_64 program under wine64 with this checkout's own prefix.
# Usage: tools/wine-run.sh PROGRAM.exe [ARGS...]
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX"
exec /usr/lib/wine/wine64 "$@"
