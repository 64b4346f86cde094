#!/bin/bash
# The Windows fardel-cli.exe under Wine, its standard output a pipe whose
# reader goes away (list --json big.dat | head -1): the tool ends as the
# Linux one does, quietly, with exit code 141.
# Usage: closed_pipe_test.sh FARDEL-CLI.EXE
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/closed-pipe.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Many records, for the listings, and a large one, for extract -O: more
# than a pipe holds either way.
mkdir -p "$scratch/v/Data"
printf '[Qor]\r\nDatabase=Data\r\n' > "$scratch/v/Velmora.Ini"
for i in $(seq 1 2000); do printf 'x' > "$scratch/v/Data/Co.$i"; done
head -c 2000000 /dev/urandom > "$scratch/v/Data/Cust.DB"
cd "$scratch" || fail "no scratch folder"
"$here/tools/wine-run.sh" "$exe" pack -q v > /dev/null || fail "pack under Wine failed"

for command in "list --json" "list" "verify --json" "extract -O"; do
  # shellcheck disable=SC2086 # the command's words
  "$here/tools/wine-run.sh" "$exe" $command v/SupportFile.dat 2> err | head -c 1 > /dev/null
  status=${PIPESTATUS[0]}
  [ "$status" = 141 ] || fail "$command | head: exit code $status, not 141; stderr: $(head -c 300 err)"
  [ ! -s err ] || fail "$command | head said: $(head -c 300 err)"
done
echo "every command ended quietly with 141"
