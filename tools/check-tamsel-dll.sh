#!/bin/sh
# Checks the 32-bit tamsel.dll as the installation program will meet it:
# GetShortPath exported under exactly that name, and stdcall (the function
# removes its 4-byte argument from the stack on every return).
# Usage: tools/check-tamsel-dll.sh tamsel.dll
set -eu
dll="$1"
objdump=i686-w64-mingw32-objdump

$objdump -f "$dll" | grep -q "file format pei-i386" || { echo "FAIL: $dll is not a 32-bit DLL"; exit 1; }

exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NF >= 2 {print $NF}' | grep -v 'Table' || true)
[ "$exports" = "GetShortPath" ] || { echo "FAIL: exports are '$exports', expected exactly GetShortPath"; exit 1; }

body=$($objdump -d --no-show-raw-insn "$dll" | sed -n '/<_\{0,1\}GetShortPath@4>:/,/^$/p')
[ -n "$body" ] || { echo "FAIL: no code for GetShortPath@4"; exit 1; }
rets=$(printf '%s\n' "$body" | grep -E '\sret' || true)
[ -n "$rets" ] || { echo "FAIL: GetShortPath has no return"; exit 1; }
if printf '%s\n' "$rets" | grep -vqE 'ret +\$0x4$'; then
  echo "FAIL: GetShortPath does not remove its argument:"; printf '%s\n' "$rets"; exit 1
fi
echo "ok: $dll exports GetShortPath, stdcall with 4 bytes of arguments"
