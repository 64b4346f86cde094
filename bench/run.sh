#!/bin/sh
# Measures fardel-cli pack against the floor of its format (zlib level 9 in
# a tight loop) and against the tools a user might pick instead, on made-up
# Velmora databases of several sizes, and the packer's peak memory.
#
# Usage: bench/run.sh            sizes 8, 128 and 1024 MB, 3 runs each
#        SIZES="8 128" REPS=5 bench/run.sh
#
# Every run times fardel-cli pack and then each other tool on the same files;
# a tool's figure is the median over the runs of its time divided by that
# run's fardel-cli time (above 1: slower than fardel-cli).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sizes="${SIZES:-8 128 1024}"
reps="${REPS:-3}"
work="${BENCH_DIR:-$here/build-bench/data}"

"$here/tools/install-deps.sh" all
cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFARDEL_TESTS=OFF >/dev/null
cmake --build "$here/build-bench" >/dev/null
mkdir -p "$work"
cli="$here/build-bench/packing/fardel-cli"
floor="$here/build-bench/bench/zlib_floor"

now() { date +%s.%N; }
# Seconds taken by a command, its output thrown away.
seconds() {
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

gzip_each() { for f in "$1"/*; do gzip -9 -c "$f" >/dev/null; done; }
pigz_each() { for f in "$2"/*; do pigz -9 -z -p "$1" -c "$f" >/dev/null; done; }
zip_folder() { rm -f "$2"; (cd "$1" && zip -9 -r -q "$2" .); }

printf '%-8s %10s %8s %8s %8s %8s %8s %8s %10s\n' size "pack (s)" floor "gzip -9" "zip -9" pigz-p1 pigz-p2 ratio "peak RSS"
for size in $sizes; do
  db="$work/db-$size"
  [ -d "$db" ] || "$here/build-bench/bench/make_database" "$db" "$size"
  : > "$work/ratios"
  for rep in $(seq "$reps"); do
    # The memory run goes first, so that the timed one does not follow
    # straight after the previous run's two-thread pigz.
    /usr/bin/time -f '%M' -o "$work/rss" "$cli" pack "$db" >/dev/null 2>&1
    rss=$(tail -1 "$work/rss")
    pack=$(seconds "$cli" pack "$db")
    echo "pack $pack" >> "$work/ratios"
    echo "rss $rss" >> "$work/ratios"
    for tool in floor gzip zip pigz1 pigz2; do
      case $tool in
        floor) t=$(seconds "$floor" "$db/Data") ;;
        gzip) t=$(seconds gzip_each "$db/Data") ;;
        zip) t=$(seconds zip_folder "$db/Data" "$work/db.zip") ;;
        pigz1) t=$(seconds pigz_each 1 "$db/Data") ;;
        pigz2) t=$(seconds pigz_each 2 "$db/Data") ;;
      esac
      echo "$tool $(echo "$t / $pack" | bc -l)" >> "$work/ratios"
    done
  done
  pick() { grep "^$1 " "$work/ratios" | cut -d' ' -f2 | median; }
  compressed=$(stat -c %s "$db/SupportFile.dat")
  raw=$(du -sb "$db/Data" | cut -f1)
  printf '%-8s %10.2f %8.3f %8.3f %8.3f %8.3f %8.3f %8.2f %8d KiB\n' "${size}MB" "$(pick pack)" \
    "$(pick floor)" "$(pick gzip)" "$(pick zip)" "$(pick pigz1)" "$(pick pigz2)" \
    "$(echo "$raw / $compressed" | bc -l)" "$(grep '^rss ' "$work/ratios" | cut -d' ' -f2 | sort -n | tail -1)"
done
rm -f "$work/db.zip" "$work/ratios" "$work/rss"
