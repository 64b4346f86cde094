#!/bin/sh
# Measures fardel-cli pack with one and two threads against the floor of its
# format (zlib level 9 in a tight loop, one thread) and against pigz with two
# threads, on made-up Velmora databases, and the packer's peak memory.
#
# Usage: bench/run.sh            sizes 8, 128 and 1024 MB, 3 runs each, and
#                                128 MB with one file holding 70% of the bytes
#        SIZES="8 128:70" REPS=5 bench/run.sh
#        TOOLS="floor pigz2 gzip zip pigz1" bench/run.sh
#        QUIET=1.0 bench/run.sh  before each run, wait (up to 10 minutes) for
#                                the one-minute load average to fall below 1.0
#
# A size written SIZE:PERCENT makes Cust.DB hold PERCENT of the bytes.
# Every run times each program on the same files one after the other; the
# figures are medians over the runs of ratios taken within one run:
#   floor    time of --jobs 1 / time of the floor (at most 1.05 is the aim)
#   speed-up time of --jobs 1 / time of --jobs 2
#   pigz2    time of --jobs 2 / time of pigz -9 -z -p2 (at most 1.1)
#   gzip, zip, pigz1: that tool's time / time of --jobs 1
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sizes="${SIZES:-8 128 1024 128:70}"
reps="${REPS:-3}"
tools="${TOOLS:-floor pigz2}"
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
wait_for_quiet() {
  [ -n "${QUIET:-}" ] || return 0
  for i in $(seq 120); do
    awk -v q="$QUIET" '{exit !($1 < q)}' /proc/loadavg && return 0
    sleep 5
  done
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
peak_kib() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
  tail -1 "$work/rss"
}

gzip_each() { for f in "$1"/*; do gzip -9 -c "$f" >/dev/null; done; }
pigz_each() { for f in "$2"/*; do pigz -9 -z -p "$1" -c "$f" >/dev/null; done; }
zip_folder() { rm -f "$2"; (cd "$1" && zip -9 -r -q "$2" .); }

printf '%-9s %8s %8s %8s %8s %8s' size "jobs1 s" "jobs2 s" floor speed-up pigz2
for tool in $tools; do case $tool in floor|pigz2) ;; *) printf ' %8s' "$tool" ;; esac; done
printf ' %7s %10s %10s %6s %5s\n' largest "RSS j1" "RSS j2" same load
for token in $sizes; do
  size=${token%%:*}
  dominant=""
  [ "$token" = "$size" ] || dominant=${token#*:}
  db="$work/db-$size${dominant:+-d$dominant}"
  [ -d "$db" ] || "$here/build-bench/bench/make_database" "$db" "$size" $dominant
  : > "$work/ratios"
  # A warm-up run reads the files into the page cache.
  "$cli" pack --jobs 1 "$db" >/dev/null 2>&1
  for rep in $(seq "$reps"); do
    wait_for_quiet
    echo "load $(cut -d' ' -f1 /proc/loadavg)" >> "$work/ratios"
    echo "rss1 $(peak_kib "$cli" pack --jobs 1 "$db")" >> "$work/ratios"
    echo "rss2 $(peak_kib "$cli" pack --jobs 2 "$db")" >> "$work/ratios"
    j1=$(seconds "$cli" pack --jobs 1 "$db")
    cp "$db/SupportFile.dat" "$work/one.dat"
    j2=$(seconds "$cli" pack --jobs 2 "$db")
    cmp -s "$db/SupportFile.dat" "$work/one.dat" && echo "same 1" >> "$work/ratios" || echo "same 0" >> "$work/ratios"
    echo "j1 $j1" >> "$work/ratios"
    echo "j2 $j2" >> "$work/ratios"
    echo "speedup $(echo "$j1 / $j2" | bc -l)" >> "$work/ratios"
    for tool in $tools; do
      case $tool in
        floor) echo "floor $(echo "$j1 / $(seconds "$floor" "$db/Data")" | bc -l)" ;;
        pigz2) echo "pigz2 $(echo "$j2 / $(seconds pigz_each 2 "$db/Data")" | bc -l)" ;;
        gzip) echo "gzip $(echo "$(seconds gzip_each "$db/Data") / $j1" | bc -l)" ;;
        zip) echo "zip $(echo "$(seconds zip_folder "$db/Data" "$work/db.zip") / $j1" | bc -l)" ;;
        pigz1) echo "pigz1 $(echo "$(seconds pigz_each 1 "$db/Data") / $j1" | bc -l)" ;;
      esac >> "$work/ratios"
    done
  done
  pick() { grep "^$1 " "$work/ratios" | cut -d' ' -f2 | median; }
  most() { grep "^$1 " "$work/ratios" | cut -d' ' -f2 | sort -n | tail -1; }
  raw=$(du -sb "$db/Data" | cut -f1)
  largest=$(ls -l "$db/Data" | awk 'NR > 1 && $5 > m {m = $5} END {print m}')
  printf '%-9s %8.2f %8.2f %8.3f %8.2f %8.3f' "${size}MB${dominant:+ ($dominant%)}" "$(pick j1)" "$(pick j2)" \
    "$(pick floor)" "$(pick speedup)" "$(pick pigz2)"
  for tool in $tools; do case $tool in floor|pigz2) ;; *) printf ' %8.3f' "$(pick "$tool")" ;; esac; done
  printf ' %6.0f%% %6d KiB %6d KiB %6s %5s\n' "$(echo "100 * $largest / $raw" | bc -l)" "$(most rss1)" \
    "$(most rss2)" "$(grep -c '^same 1' "$work/ratios")/$reps" "$(most load)"
done
rm -f "$work/db.zip" "$work/ratios" "$work/rss" "$work/one.dat"
