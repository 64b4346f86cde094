#!/bin/sh
# Measures fardel-cli pack at several --jobs side by side with pigz -9 -z -p
# of the same count and with the floor of the format (zlib level 9 in one
# process, bench/zlib_floor), on made-up Velmora databases; the peak memory
# of each; whether every support file is the same bytes and every record
# zlib's own stream; and what Amdahl's law makes of the times: the serial
# part a and the parallel part b that best fit T(n) = a + b / n, and what
# they foretell for more cores.
#
# Usage: bench/scaling.sh                 96 MB in 32 files of 3 MB, and
#                                         128 MB with one file holding 70%;
#                                         --jobs 1 2 4 8; 3 runs
#        SIZES="128:70" JOBS="1 2 4" REPS=5 bench/scaling.sh
#
# Every run times the floor, then each --jobs followed at once by pigz with
# as many threads, so that each ratio is of two runs side by side; the
# figures are medians over the runs of those ratios:
#   of pigz   --jobs J / pigz -9 -z -p J on each file, elapsed
#   of floor  --jobs J / the floor, elapsed; and in processor time
#   pigz cpu  --jobs J / pigz -p J in processor time (user and system), which
#             other work on the machine changes far less than elapsed time
#   RSS       the largest peak resident memory of --jobs J over the runs,
#             which must stay within 8 MiB at --jobs 1, 16 MiB at 2 and 24 MiB
#             at 4 and 8 (what each job holds is bounded): the script says
#             which count went over, and exits with 1
#   load      the largest one-minute load average before a run
# The support file of every run must be the first one's, byte for byte, and
# that one's records zlib's own streams (bench/zlib_records). The fit weighs
# every --jobs alike, and it can only see as many cores as the machine has.
# Where a database's largest file is split onto threads (4 MiB or more),
# bench/deflate_engines then says where that file's time goes at each
# --jobs: the calling thread's serial part (reading, joining, appending,
# ending), the tasks it took on itself, its idle waits, and the writer's
# check and writes on their own thread. The one-minute load is printed
# before and after each database's runs: figures taken with no free core
# say little of what more jobs give.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sizes="${SIZES:-96:even 128:70}"
jobs_list="${JOBS:-1 2 4 8}"
reps="${REPS:-3}"
. "$here/bench/common.sh"
build_bench

# Runs a command, its output thrown away, standard error kept in NAME.err,
# and notes its elapsed and processor seconds and peak memory under NAME.
timed() {
  name=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/$name.err"
  read -r wall user system rss < "$work/time"
  echo "$name $wall $(echo "$user + $system" | bc -l) $rss" >> "$work/scaling"
}
column() { awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$work/scaling"; }
# The most peak resident memory, in KiB, that JOBS jobs may take.
rss_bound() { case $1 in 1) echo 8192 ;; 2) echo 16384 ;; *) echo 24576 ;; esac; }
over_bound=""
last() { column "$1" "$2" | tail -1; }

echo "processors: $(nproc)"
for token in $sizes; do
  database_of "$token"
  : > "$work/scaling"
  "$cli" pack --jobs 1 "$db" >/dev/null 2>&1  # reads the files into the page cache
  same=0 remade=0 load=0
  for rep in $(seq "$reps"); do
    load=$(awk -v l="$load" '{print ($1 > l) ? $1 : l}' /proc/loadavg)
    timed floor "$here/build-bench/bench/zlib_floor" "$db/Data"
    for jobs in $jobs_list; do
      timed "j$jobs" "$cli" pack --jobs "$jobs" "$db"
      n=$(sed -n 's/.*the stream of \([0-9]*\) table files* made by the program.s deflate.*/\1/p' \
            "$work/j$jobs.err")
      remade=$((remade + ${n:-0}))
      if [ ! -f "$work/first.dat" ]; then
        cp "$db/SupportFile.dat" "$work/first.dat"
        "$here/build-bench/bench/zlib_records" "$db/Data" "$work/first.dat" | tail -1
      elif cmp -s "$db/SupportFile.dat" "$work/first.dat"; then
        same=$((same + 1))
      fi
      timed "p$jobs" sh -c 'for f in "$1"/*; do pigz -9 -z -p "$0" -c "$f"; done' "$jobs" "$db/Data"
      echo "ratio$jobs $(echo "$(last "j$jobs" 2) / $(last "p$jobs" 2)" | bc -l)" \
        "$(echo "$(last "j$jobs" 2) / $(last floor 2)" | bc -l)" \
        "$(echo "$(last "j$jobs" 3) / $(last floor 3)" | bc -l)" \
        "$(echo "$(last "j$jobs" 3) / $(last "p$jobs" 3)" | bc -l)" >> "$work/scaling"
    done
  done
  rm -f "$work/first.dat"
  echo "== ${size} MB${dominant:+, ${dominant}}: the same bytes in $same of" \
       "$(( reps * $(echo "$jobs_list" | wc -w) - 1 )) runs; remade by zlib $remade;" \
       "load up to $load at the start of a run, $(cut -d' ' -f1 /proc/loadavg) at the end"
  printf '%5s %9s %9s %8s %8s %9s %9s %9s %9s\n' jobs "elapsed s" "pigz s" "of pigz" "of floor" \
    "floor cpu" "pigz cpu" "RSS KiB" speed-up
  one=$(column j1 2 | median)
  : > "$work/fit"
  for jobs in $jobs_list; do
    wall=$(column "j$jobs" 2 | median)
    printf '%5s %9.2f %9.2f %8.3f %8.3f %9.3f %9.3f %9d %9.2f\n' "$jobs" "$wall" \
      "$(column "p$jobs" 2 | median)" "$(column "ratio$jobs" 2 | median)" \
      "$(column "ratio$jobs" 3 | median)" "$(column "ratio$jobs" 4 | median)" \
      "$(column "ratio$jobs" 5 | median)" \
      "$(column "j$jobs" 4 | sort -g | tail -1)" "$(echo "$one / $wall" | bc -l)"
    echo "$jobs $wall" >> "$work/fit"
    rss=$(column "j$jobs" 4 | sort -g | tail -1)
    [ "$rss" -le "$(rss_bound "$jobs")" ] ||
      over_bound="$over_bound ${size}MB${dominant:+:$dominant}/--jobs $jobs: $rss KiB, at most $(rss_bound "$jobs");"
  done
  echo "floor: $(column floor 2 | median) s elapsed"
  # T(n) = a + b / n by least squares over the runs up to the processors
  # there are, a the serial part and a + b the time one core would take.
  awk -v cores="$(nproc)" -v one="$one" '$1 <= cores {
      x = 1 / $1; n++; sx += x; sy += $2; sxx += x * x; sxy += x * $2 }
    END {
      if (n < 2) { print "too few --jobs to fit"; exit }
      b = (n * sxy - sx * sy) / (n * sxx - sx * sx); a = (sy - b * sx) / n
      if (a < 0) a = 0  # times that wander below a perfect speed-up
      printf "serial share %.3f of %.2f s on one core; foretold:", a / (a + b), a + b
      for (c = 4; c <= 16; c *= 2) printf " %d cores %.2f s (%.2f times --jobs 1)", c, a + b / c, one / (a + b / c)
      printf "\n" }' "$work/fit"
  largest=$(ls -S "$db/Data" | head -1)
  if [ "$(stat -c %s "$db/Data/$largest")" -ge $((4 << 20)) ]; then
    echo "where the time of $largest goes (load $(cut -d' ' -f1 /proc/loadavg)):"
    "$here/build-bench/bench/deflate_engines" "$db/Data/$largest" $jobs_list
  fi
done
rm -f "$work/scaling" "$work/fit" "$work/time" "$work"/*.err
if [ -n "$over_bound" ]; then
  echo "peak memory over its bound:$over_bound"
  exit 1
fi
echo "peak memory within its bound at every --jobs"
