#!/bin/sh
# Runs each libFuzzer target for a bounded time on a copy of its seed corpus.
# Usage: tools/fuzz.sh [SECONDS]   (default 60 per target)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
build="$here/build-fuzz"
cd "$here"
cmake --preset fuzz >/dev/null
cmake --build "$build" --target fuzz_reader fuzz_profile fuzz_deflate fuzz_short_path
# Runs one target; its log is in the build folder. A unit may take up to a
# minute: fuzz_deflate's recipes make inputs of up to 4 MB, which under the
# sanitizers, on a machine shared with another lane, took 28 s.
# Whatever a target writes goes into a temporary folder of its own in the
# build folder, which is removed once it has passed.
fuzz() {
  target=$1
  work="$build/corpus-$target"
  scratch="$build/scratch-$target"
  rm -rf "$work" "$scratch" && mkdir -p "$work" "$scratch"
  cp "$here/tests/fuzz/corpus/$target/"* "$work/"
  (cd "$build" && TMPDIR="$scratch" "./tests/fuzz/fuzz_$target" -max_total_time="$seconds" \
     -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" "$work" \
     2>"$build/fuzz_$target.log")
  rm -rf "$scratch"
}
# The targets run side by side, each for its full time.
targets="reader profile deflate short_path"
for target in $targets; do
  echo "=== fuzz_$target for ${seconds}s" >&2
  fuzz "$target" &
  eval "pid_$target=$!"
done
failed=""
for target in $targets; do
  if eval "wait \$pid_$target"; then
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz_$target.log" |
      sed "s/^/fuzz_$target /" >&2 || true
  else
    tail -50 "$build/fuzz_$target.log" >&2
    echo "fuzz_$target found a problem; the input is in $build" >&2
    failed="$failed $target"
  fi
done
[ -z "$failed" ] || exit 1
