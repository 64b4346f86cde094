#!/bin/sh
# Checks that Windows programs and DLLs stand alone: they may import only
# DLLs that every Windows has, never a run-time DLL of the compiler
# (libgcc_s_*.dll, libstdc++-6.dll, libwinpthread-1.dll) or zlib1.dll.
# Usage: tools/check-imports.sh FILE...
set -eu
system_dlls="kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll shell32.dll
  comctl32.dll comdlg32.dll ole32.dll shlwapi.dll"
for file in "$@"; do
  # Each objdump reads the programs of its own architecture only.
  imports=""
  for objdump in i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump; do
    imports=$($objdump -p "$file" 2>/dev/null | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -z "$imports" ] || break
  done
  [ -n "$imports" ] || { echo "FAIL: no import table in $file"; exit 1; }
  for dll in $imports; do
    lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
    case " $(echo $system_dlls) " in
      *" $lower "*) ;;
      *) echo "FAIL: $file imports $dll, which is not part of Windows"; exit 1 ;;
    esac
  done
  echo "ok: $file imports only" $imports
done
