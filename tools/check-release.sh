#!/bin/sh
# Makes the Windows release twice, each time from a clean build folder, and
# checks it: the two builds give the same bytes, the archive holds exactly
# fardel.exe, tamsel.dll and ReadMe.txt, and the two deliverables pass their
# checks and stand alone (no DLL beside them).
# Usage: tools/check-release.sh
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
first="$here/build-release"
second="$here/build-release-again"
fail() { echo "FAIL: $*"; exit 1; }
cd "$here"

rm -rf "$first" "$second"
cmake --workflow --preset release >/dev/null
cmake --preset release -B "$second" >/dev/null
cmake --build "$second" --target package >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/CMakeCache.txt")
name="fardel-$version-win32"
for build in "$first" "$second"; do
  [ -f "$build/$name.zip" ] || fail "no $name.zip in $build"
  rm -rf "$build/unpacked"
  mkdir "$build/unpacked"
  (cd "$build/unpacked" && unzip -q "../$name.zip")
done

contents=$(cd "$first/unpacked" && find . -type f | sort | tr '\n' ' ')
[ "$contents" = "./$name/ReadMe.txt ./$name/fardel.exe ./$name/tamsel.dll " ] ||
  fail "$name.zip holds $contents"
for file in fardel.exe tamsel.dll ReadMe.txt; do
  cmp "$first/unpacked/$name/$file" "$second/unpacked/$name/$file" ||
    fail "two clean builds give two different $file"
done
cmp "$first/window/fardel.exe" "$first/unpacked/$name/fardel.exe" ||
  fail "the archive's fardel.exe is not the one built"
echo "ok: two clean builds of $name.zip give the same fardel.exe, tamsel.dll and ReadMe.txt"

"$here/tools/check-fardel-exe.sh" "$first/unpacked/$name/fardel.exe" "$version"
"$here/tools/check-tamsel-dll.sh" "$first/unpacked/$name/tamsel.dll"
"$here/tools/check-imports.sh" "$first/unpacked/$name/fardel.exe" "$first/unpacked/$name/tamsel.dll"
