#!/bin/sh
# Measures fardel-cli pack at several --jobs on made-up Velmora databases,
# and what Amdahl's law makes of the measurements: the serial part a and the
# parallel part b that best fit the elapsed times T(n) = a + b / n of two
# jobs and more, and the speed-up over --jobs 1 that they foretell for more
# cores.
#
# Usage: bench/scaling.sh                 128 MB even, and 128 MB with one
#                                         file holding 70%; --jobs 1 2 4 8
#        SIZES="128:70" JOBS="1 2 4" REPS=5 bench/scaling.sh
#
# Every run packs the database once at each --jobs, one after the other, and
# checks that each support file is the first one's byte for byte; the times
# are medians over the runs. The fit weighs every --jobs alike, and it
# can only see as many cores as the machine has: jobs beyond them measure
# the time the threads share the cores, not a speed-up.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sizes="${SIZES:-128 128:70}"
jobs_list="${JOBS:-1 2 4 8}"
reps="${REPS:-3}"
. "$here/bench/common.sh"
build_bench

echo "processors: $(nproc)"
for token in $sizes; do
  database_of "$token"
  : > "$work/scaling"
  "$cli" pack --jobs 1 "$db" >/dev/null 2>&1  # reads the files into the page cache
  same=0
  for rep in $(seq "$reps"); do
    for jobs in $jobs_list; do
      /usr/bin/time -f '%e %U %S' -o "$work/time" "$cli" pack --jobs "$jobs" "$db" >/dev/null 2>&1
      read -r wall user system < "$work/time"
      echo "$jobs $wall $(echo "$user + $system" | bc -l)" >> "$work/scaling"
      if [ "$jobs" = "${jobs_list%% *}" ]; then
        cp "$db/SupportFile.dat" "$work/first.dat"
      elif cmp -s "$db/SupportFile.dat" "$work/first.dat"; then
        same=$((same + 1))
      fi
    done
  done
  echo "== ${size} MB${dominant:+, one file ${dominant}%}: the same bytes in $same of" \
       "$(( reps * ($(echo "$jobs_list" | wc -w) - 1) )) runs"
  printf '%6s %9s %9s %9s\n' jobs "elapsed s" "cpu s" speed-up
  one=$(awk -v j="${jobs_list%% *}" '$1 == j {print $2}' "$work/scaling" | median)
  : > "$work/fit"
  for jobs in $jobs_list; do
    wall=$(awk -v j="$jobs" '$1 == j {print $2}' "$work/scaling" | median)
    cpu=$(awk -v j="$jobs" '$1 == j {print $3}' "$work/scaling" | median)
    printf '%6s %9.2f %9.2f %9.2f\n' "$jobs" "$wall" "$cpu" "$(echo "$one / $wall" | bc -l)"
    echo "$jobs $wall" >> "$work/fit"
  done
  # --jobs 1 is zlib's deflate alone, and more jobs split the large files
  # with the program's own, so the law is fitted to the runs of two jobs and
  # more: T(n) = a + b / n by least squares over those up to the processors
  # there are, a the serial part and a + b the time one core would take.
  awk -v cores="$(nproc)" -v one="$one" '$1 >= 2 && $1 <= cores {
      x = 1 / $1; n++; sx += x; sy += $2; sxx += x * x; sxy += x * $2 }
    END {
      if (n < 2) { print "too few runs of two jobs or more to fit"; exit }
      b = (n * sxy - sx * sy) / (n * sxx - sx * sx); a = (sy - b * sx) / n
      if (a < 0) a = 0  # times that wander below a perfect speed-up
      printf "serial share %.3f of %.2f s on one core; foretold speed-up over --jobs 1:", a / (a + b), a + b
      for (c = 4; c <= 16; c *= 2) printf " %d cores %.2f", c, one / (a + b / c)
      printf "\n" }' "$work/fit"
done
