#!/bin/sh
# Checks the 32-bit fardel.exe: a Windows GUI program with its version
# information and its icon.
# Usage: tools/check-fardel-exe.sh fardel.exe
set -eu
exe="$1"
objdump=i686-w64-mingw32-objdump
fail() { echo "FAIL: $*"; exit 1; }

$objdump -f "$exe" | grep -q "file format pei-i386" || fail "$exe is not a 32-bit program"
$objdump -p "$exe" | grep -Eq "^Subsystem[[:space:]]+0+2[[:space:]]" || fail "$exe is not a GUI program"

# Searched as hexadecimal text, since the strings are UTF-16LE.
hex=$(mktemp)
trap 'rm -f "$hex"' EXIT
od -An -tx1 -v "$exe" | tr -d ' \n' > "$hex"
utf16() { printf '%s' "$1" | iconv -f ASCII -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'; }
has() { grep -q "$1" "$hex"; }
for text in "FileDescription" "Support Compress" "FileVersion" "1.1.0.0" "ProductVersion" \
            "1.0.0.0" "080904E4"; do
  has "$(utf16 "$text")" || fail "no \"$text\" in the version information"
done
# The fixed part: the signature, structure version, then 1.1.0.0 as two DWORDs.
has "bd04effe000001000100010000000000" || fail "the fixed file version is not 1.1.0.0"
# The translation: English (United Kingdom), code page 1252.
has "$(utf16 "Translation")\(0000\)*0908e404" || fail "no translation 0809/1252"
has "$(utf16 "MAINICON")" || fail "no main icon"
echo "ok: $exe is a 32-bit GUI program with its version information and icon"
