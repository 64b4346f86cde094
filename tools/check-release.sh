#!/bin/sh
# Makes the Windows release from a clean build folder, and the same archive
# from the i686 test build (preset win32, which the win32-run stage then
# runs), and checks it: the two builds give the same archive, byte for byte,
# whose entries carry the commit's time; it holds exactly
# fardel.exe, tamsel.dll and ReadMe.txt, and the two deliverables pass their
# checks and stand alone (no DLL beside them).
# Usage: tools/check-release.sh
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
first="$here/build-release"
second="$here/build-win32"
fail() { echo "FAIL: $*"; exit 1; }
cd "$here"

rm -rf "$first"
cmake --workflow --preset release >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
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
if ! cmp -s "$first/$name.zip" "$second/$name.zip"; then
  for file in fardel.exe tamsel.dll ReadMe.txt; do
    cmp "$first/unpacked/$name/$file" "$second/unpacked/$name/$file" ||
      echo "the release and the test build give two different $file"
  done
  fail "the release and the test build give two different $name.zip"
fi
# The entries carry the time the build takes (cmake/FardelStableZip.cmake):
# SOURCE_DATE_EPOCH, else the time of the commit, else 1980 for a tree that
# has no commit.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || true)}
case "$epoch" in ''|*[!0-9]*) epoch=315532800 ;; esac
commit_time=$(TZ=UTC date -d "@$((epoch - epoch % 2))" +%Y%m%d.%H%M%S)
times=$(TZ=UTC zipinfo -T "$first/$name.zip" | awk '$1 ~ /^-/ { print $7 }' | sort -u)
[ "$times" = "$commit_time" ] || fail "$name.zip entries are dated $times, not $commit_time"
cmp "$first/window/fardel.exe" "$first/unpacked/$name/fardel.exe" ||
  fail "the archive's fardel.exe is not the one built"
echo "ok: the release and the test build give the same $name.zip, its entries dated from the commit"

"$here/tools/check-fardel-exe.sh" "$first/unpacked/$name/fardel.exe" "$version"
"$here/tools/check-tamsel-dll.sh" "$first/unpacked/$name/tamsel.dll"
"$here/tools/check-imports.sh" "$first/unpacked/$name/fardel.exe" "$first/unpacked/$name/tamsel.dll"
