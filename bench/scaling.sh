#!/bin/sh
# Measures fardel-cli pack at several --jobs on made-up Velmora databases,
# and what Amdahl's law makes of the measurements: the serial share s that
# best fits the elapsed times T(n) = T(1) * (s + (1 - s) / n), and the
# speed-up 1 / (s + (1 - s) / n) it foretells for more cores.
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
  : > "$work/ratios"
  for jobs in $jobs_list; do
    wall=$(awk -v j="$jobs" '$1 == j {print $2}' "$work/scaling" | median)
    cpu=$(awk -v j="$jobs" '$1 == j {print $3}' "$work/scaling" | median)
    printf '%6s %9.2f %9.2f %9.2f\n' "$jobs" "$wall" "$cpu" "$(echo "$one / $wall" | bc -l)"
    echo "$jobs $(echo "$wall / $one" | bc -l)" >> "$work/ratios"
  done
  # Least squares of r(n) = s + (1 - s) / n, that is r - 1/n = s (1 - 1/n),
  # over the measured --jobs up to the processors there are.
  awk -v cores="$(nproc)" '$1 <= cores {
      x = 1 - 1 / $1; y = $2 - 1 / $1; sxy += x * y; sxx += x * x }
    END {
      s = sxx > 0 ? sxy / sxx : 0
      if (s < 0) s = 0  # times that wander below a perfect speed-up
      printf "serial share %.3f; foretold speed-up:", s
      for (n = 4; n <= 16; n *= 2) printf " %d cores %.2f", n, 1 / (s + (1 - s) / n)
      printf "\n" }' "$work/ratios"
done
