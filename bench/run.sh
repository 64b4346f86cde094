#!/bin/sh
# Measures fardel-cli pack with one and two threads against the floor of its
# format (zlib level 9 in a tight loop, one thread) and against pigz with two
# threads, on made-up Velmora databases, and the packer's peak memory.
#
# Usage: bench/run.sh            sizes 8, 128 and 1024 MB, 3 runs each, and
#                                128 MB with one file holding 70% of the bytes
#        SIZES="8 128:70" REPS=5 bench/run.sh
#        TOOLS="gzip zip pigz1" bench/run.sh    other tools as well
#        QUIET=1.0 bench/run.sh  before each run, wait (up to 2 minutes) for
#                                the one-minute load average to fall below 1.0
#        PTY=1 bench/run.sh      fardel-cli runs on a pseudo-terminal (script),
#                                where it draws its progress line
#
# A size written SIZE:PERCENT makes Cust.DB hold PERCENT of the bytes.
# Every run times each program on the same files one after the other; the
# figures are medians over the runs of ratios taken within one run:
#   floor     --jobs 1 / the floor, in elapsed time (at most 1.05 is the aim)
#   floor cpu --jobs 1 / the floor, in processor time (user and system),
#             which other work on the machine hardly changes
#   speed-up  --jobs 1 / --jobs 2, elapsed (at least 1.8 is the aim)
#   pigz2     --jobs 2 / pigz -9 -z -p2 on each file, elapsed (at most 1.1)
#   gzip, zip, pigz1: that tool / --jobs 1, elapsed
#   remade    the table files whose stream the program's deflate made did not
#             check, and was made again by zlib, in all the runs of --jobs 2
#             (0 is right)
# After the table, for each database with a dominant file, that file through
# bench/deflate_engines: zlib against the program's own deflate on one thread
# and on threads (one and two), the cost of its check, and its serial part.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sizes="${SIZES:-8 128 1024 128:70}"
reps="${REPS:-3}"
tools="${TOOLS:-}"
. "$here/bench/common.sh"

build_bench
floor="$here/build-bench/bench/zlib_floor"

wait_for_quiet() {
  [ -n "${QUIET:-}" ] || return 0
  for i in $(seq 24); do
    awk -v q="$QUIET" '{exit !($1 < q)}' /proc/loadavg && return 0
    sleep 5
  done
}
# Runs a command, its output thrown away but for standard error, which is
# kept in NAME.err, and notes its elapsed seconds, processor seconds and peak
# memory under NAME.
timed() {
  name=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/$name.err"
  read -r wall user system rss < "$work/time"
  echo "${name}_wall $wall" >> "$work/runs"
  echo "${name}_cpu $(echo "$user + $system" | bc -l)" >> "$work/runs"
  echo "${name}_rss $rss" >> "$work/runs"
}
# Times fardel-cli pack with JOBS threads under NAME, on a pseudo-terminal
# with PTY set.
timed_pack() {
  if [ -n "${PTY:-}" ]; then
    timed "$1" script -qec "'$cli' pack --jobs $2 '$db'" /dev/null
  else
    timed "$1" "$cli" pack --jobs "$2" "$db"
  fi
}
last() { grep "^$1 " "$work/runs" | tail -1 | cut -d' ' -f2; }
note() { echo "$1 $(echo "$2" | bc -l)" >> "$work/runs"; }

printf '%-12s %8s %8s %6s %6s %8s %6s' size "jobs1 s" "jobs2 s" floor "f cpu" speed-up pigz2
for tool in $tools; do printf ' %6s' "$tool"; done
printf ' %7s %9s %9s %5s %6s %5s\n' largest "RSS j1" "RSS j2" same remade load
for token in $sizes; do
  database_of "$token"
  : > "$work/runs"
  # A warm-up run reads the files into the page cache.
  "$cli" pack --jobs 1 "$db" >/dev/null 2>&1
  for rep in $(seq "$reps"); do
    wait_for_quiet
    echo "load $(cut -d' ' -f1 /proc/loadavg)" >> "$work/runs"
    timed_pack j1 1
    cp "$db/SupportFile.dat" "$work/one.dat"
    timed_pack j2 2
    cmp -s "$db/SupportFile.dat" "$work/one.dat" && echo "same 1" >> "$work/runs"
    remade=$(sed -n 's/.*the stream of \([0-9]*\) table files* made by the program.s deflate.*/\1/p' "$work/j2.err")
    echo "remade ${remade:-0}" >> "$work/runs"
    timed floor "$floor" "$db/Data"
    timed pigz2 sh -c 'for f in "$0"/*; do pigz -9 -z -p 2 -c "$f"; done' "$db/Data"
    note speedup "$(last j1_wall) / $(last j2_wall)"
    note floor "$(last j1_wall) / $(last floor_wall)"
    note floorcpu "$(last j1_cpu) / $(last floor_cpu)"
    note pigz2 "$(last j2_wall) / $(last pigz2_wall)"
    for tool in $tools; do
      case $tool in
        gzip) timed gzip sh -c 'for f in "$0"/*; do gzip -9 -c "$f"; done' "$db/Data" ;;
        zip) rm -f "$work/db.zip"; timed zip sh -c 'cd "$0" && zip -9 -r -q "$1" .' "$db/Data" "$work/db.zip" ;;
        pigz1) timed pigz1 sh -c 'for f in "$0"/*; do pigz -9 -z -p 1 -c "$f"; done' "$db/Data" ;;
      esac
      note "$tool" "$(last "${tool}_wall") / $(last j1_wall)"
    done
  done
  pick() { grep "^$1 " "$work/runs" | cut -d' ' -f2 | median; }
  most() { grep "^$1 " "$work/runs" | cut -d' ' -f2 | sort -g | tail -1; }
  raw=$(du -sb "$db/Data" | cut -f1)
  largest=$(ls -l "$db/Data" | awk 'NR > 1 && $5 > m {m = $5} END {print m}')
  printf '%-12s %8.2f %8.2f %6.3f %6.3f %8.2f %6.3f' "${size}MB${dominant:+ ($dominant%)}" \
    "$(pick j1_wall)" "$(pick j2_wall)" "$(pick floor)" "$(pick floorcpu)" "$(pick speedup)" "$(pick pigz2)"
  for tool in $tools; do printf ' %6.3f' "$(pick "$tool")"; done
  printf ' %6.0f%% %5d KiB %5d KiB %5s %6d %5s\n' "$(echo "100 * $largest / $raw" | bc -l)" "$(most j1_rss)" \
    "$(most j2_rss)" "$(grep -c '^same 1' "$work/runs")/$reps" \
    "$(grep '^remade ' "$work/runs" | cut -d' ' -f2 | paste -sd+ | bc)" "$(most load)"
done
for token in $sizes; do
  [ "$token" = "${token%%:*}" ] && continue
  wait_for_quiet
  "$here/build-bench/bench/deflate_engines" "$work/db-${token%%:*}-d${token#*:}/Data/Cust.DB" 1 2
done
rm -f "$work/db.zip" "$work/runs" "$work/time" "$work/one.dat" "$work"/*.err
