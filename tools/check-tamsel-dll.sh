#!/bin/sh
# Checks the 32-bit tamsel.dll as the installation program will meet it:
# GetShortPath exported under exactly that name, and stdcall (the exported
# function removes its 4-byte argument from the stack when it returns). The
# export is found through the export table, so a stripped DLL is checked too.
# Usage: tools/check-tamsel-dll.sh tamsel.dll
set -eu
dll="$1"
objdump=i686-w64-mingw32-objdump
fail() { echo "FAIL: $*"; exit 1; }

$objdump -f "$dll" | grep -q "file format pei-i386" || fail "$dll is not a 32-bit DLL"

headers=$($objdump -p "$dll")
exports=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          awk 'NF >= 2 {print $NF}' | grep -v 'Table' || true)
[ "$exports" = "GetShortPath" ] || fail "exports are '$exports', expected exactly GetShortPath"

# The one export's address: the image base plus its RVA.
base=$(printf '%s\n' "$headers" | awk '$1 == "ImageBase" {print $2}')
rva=$(printf '%s\n' "$headers" | awk '/Export RVA/ {print $(NF-2)}')
[ -n "$base" ] && [ -n "$rva" ] || fail "no address for GetShortPath"
start=$(printf '0x%x' $((0x$base + 0x$rva)))

# The export is a thin wrapper with one way out: its first return.
ret=$($objdump -d --no-show-raw-insn --start-address="$start" --stop-address=$((start + 256)) "$dll" |
      grep -m1 -E '\sret' || true)
[ -n "$ret" ] || fail "GetShortPath has no return"
printf '%s\n' "$ret" | grep -qE 'ret +\$0x4$' || fail "GetShortPath does not remove its argument: $ret"
echo "ok: $dll exports GetShortPath, stdcall with 4 bytes of arguments"
