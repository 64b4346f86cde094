# Sourced by the benchmark scripts, with here set to the checkout: builds
# the programs in build-bench, and finds or makes the databases they time.
work="${BENCH_DIR:-$here/build-bench/data}"
cli="$here/build-bench/console/fardel-cli"

build_bench() {
  "$here/tools/install-deps.sh" all
  cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFARDEL_TESTS=OFF >/dev/null
  cmake --build "$here/build-bench" >/dev/null
  mkdir -p "$work"
}

# The database of a token SIZE (megabytes) or SIZE:PERCENT, where Cust.DB
# holds PERCENT of the bytes; made when missing. Sets size, dominant and db.
database_of() {
  size=${1%%:*}
  dominant=""
  [ "$1" = "$size" ] || dominant=${1#*:}
  db="$work/db-$size${dominant:+-d$dominant}"
  [ -d "$db" ] || "$here/build-bench/bench/make_database" "$db" "$size" $dominant
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
