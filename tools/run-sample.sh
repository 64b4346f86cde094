#!/bin/sh
# The main job on the bundled sample: builds fardel-cli, packs a copy of
# examples/velmora and lists the support file it made.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/install-deps.sh" native
cd "$here"
cmake --preset native -DFARDEL_TESTS=OFF >/dev/null
cmake --build --preset native --target fardel-cli
sample="$here/build/sample/velmora"
rm -rf "$sample"
mkdir -p "$sample"
cp -R "$here/examples/velmora/." "$sample/"
"$here/build/console/fardel-cli" pack "$sample"
# The sample has no file of the table LoanStk: list names it, and the file
# is intact, so list and verify are done (exit code 0).
"$here/build/console/fardel-cli" list "$sample/SupportFile.dat"
"$here/build/console/fardel-cli" verify "$sample/SupportFile.dat"
