#!/bin/sh
# Makes the support desk's kit, each part in a clean build folder:
#   build-kit-linux/fardel-cli_<version>_amd64.deb  fardel-cli in /usr/bin, fardel-cli(1)
#   build-kit-win64/fardel-cli-<version>-win64.zip  fardel-cli.exe (x86_64), ReadMe.txt
# Usage: tools/make-kit.sh
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/install-deps.sh" all
cd "$here"
for preset in kit-linux kit-win64; do
  rm -rf "build-$preset"
  cmake --workflow --preset "$preset" >/dev/null
done
ls build-kit-linux/*.deb build-kit-win64/*.zip
