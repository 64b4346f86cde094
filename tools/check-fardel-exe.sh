#!/bin/sh
# Checks the 32-bit fardel.exe: a Windows GUI program with its version
# information (file version VERSION, as project() gives it) and its icon.
# Usage: tools/check-fardel-exe.sh fardel.exe VERSION
set -eu
exe="$1"
version="$2"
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
for text in "FileDescription" "Support Compress" "FileVersion" "$version.0" "ProductVersion" \
            "1.0.0.0" "080904E4"; do
  has "$(utf16 "$text")" || fail "no \"$text\" in the version information"
done
# The fixed part: the signature, structure version, then the file version as
# two DWORDs (major.minor, patch.0), each 16-bit half little-endian.
le16() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
IFS=. read -r major minor patch <<EOF_VERSION
$version
EOF_VERSION
fixed="bd04effe00000100$(le16 "$minor")$(le16 "$major")0000$(le16 "$patch")"
has "$fixed" || fail "the fixed file version is not $version.0"
# The translation: English (United Kingdom), code page 1252.
has "$(utf16 "Translation")\(0000\)*0908e404" || fail "no translation 0809/1252"
has "$(utf16 "MAINICON")" || fail "no main icon"
echo "ok: $exe is a 32-bit GUI program with its version information and icon"
