#!/bin/sh
# Checks the support desk's kit: what each archive holds, the package's
# declared dependencies, lintian, that the packaged program and manual page
# work (the page renders without a warning), and that the Windows program
# stands alone and runs under wine64.
# Usage: tools/check-kit.sh [LINUX_BUILD WIN64_BUILD]
#   Without folders it makes the kit first (tools/make-kit.sh) and checks
#   build-kit-linux and build-kit-win64. Given two build folders made with
#   FARDEL_KIT on (the presets native and win64 are, with the kit's build
#   type), it packages what they built and checks that.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
cd "$here"
if [ $# -eq 0 ]; then
  tools/make-kit.sh >/dev/null
  linux=build-kit-linux win64=build-kit-win64
elif [ $# -eq 2 ]; then
  linux=$1 win64=$2
  for build in "$linux" "$win64"; do
    grep -qx 'FARDEL_KIT:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
      fail "$build is not a build with FARDEL_KIT on"
    (cd "$build" && cpack >/dev/null)
  done
else
  echo "usage: $0 [LINUX_BUILD WIN64_BUILD]" >&2
  exit 2
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
deb="$linux/fardel-cli_${version}_amd64.deb"
zip="$win64/fardel-cli-$version-win64.zip"
unpacked="$linux/unpacked"

files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | tr '\n' ' ')
[ "$files" = "./usr/bin/fardel-cli ./usr/share/doc/fardel-cli/changelog.gz \
./usr/share/doc/fardel-cli/copyright ./usr/share/man/man1/fardel-cli.1.gz " ] ||
  fail "$deb holds $files"
# Any error of lintian fails the kit; its warnings are shown. It leaves a
# file of its own in its temporary folder, which is removed after it.
lintian_tmp=$(mktemp -d)
TMPDIR="$lintian_tmp" lintian --fail-on error "$deb" || fail "lintian finds errors in $deb"
rm -rf "$lintian_tmp"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 zlib1g; do
  case ", $depends" in *", $library "*) ;; *) fail "$deb does not depend on $library: $depends" ;; esac
done
[ "$(dpkg-deb --field "$deb" Architecture)" = amd64 ] || fail "$deb is not for amd64"
rm -rf "$unpacked"
dpkg-deb --extract "$deb" "$unpacked"
[ "$("$unpacked/usr/bin/fardel-cli" --version)" = "fardel-cli $version" ] ||
  fail "the packaged fardel-cli does not report version $version"
# As lintian renders manual pages: every warning of man and groff counts.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$unpacked/usr/share/man/man1/fardel-cli.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "fardel-cli(1) renders with warnings: $warnings"
page=$(MANWIDTH=80 man -l "$unpacked/usr/share/man/man1/fardel-cli.1.gz" 2>/dev/null)
for text in "fardel-cli $version" "--json" "EXIT STATUS"; do
  printf '%s' "$page" | grep -q -e "$text" || fail "fardel-cli(1) does not show $text"
done
echo "ok: $deb holds fardel-cli, fardel-cli(1), its copyright and changelog, depends on $depends"

listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listed" = "fardel-cli-$version-win64/ReadMe.txt fardel-cli-$version-win64/fardel-cli.exe " ] ||
  fail "$zip holds $listed"
rm -rf "$win64/unpacked"
mkdir "$win64/unpacked"
(cd "$win64/unpacked" && unzip -q "../$(basename "$zip")")
exe="$win64/unpacked/fardel-cli-$version-win64/fardel-cli.exe"
x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-x86-64' || fail "$exe is not x86_64"
tools/check-imports.sh "$exe"
ran=$(tools/wine-run.sh "$exe" --version | tr -d '\r')
[ "$ran" = "fardel-cli $version" ] || fail "$exe --version under wine64 gave: $ran"
echo "ok: $zip holds fardel-cli.exe and ReadMe.txt; fardel-cli.exe stands alone and runs"
