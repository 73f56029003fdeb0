#!/usr/bin/env bash
# One build at threads=1 and at other thread counts on many simulated inputs:
# the build's tavrin-sim writes each input once (quartets from random and
# balanced model trees of 8 to 400 species, 5 to 44 quartets a species, none
# to 30% wrong, every mode with every share; coalescent gene trees over 6 to
# 65 species with random lengths, missing taxa and contracted branches, one
# gene set for every ten quartet sets), and its tavrin runs on it once per
# count (tavrin genes= with support= and table=).  Every file written, every
# line printed on standard output and standard error and the exit code must
# be those of threads=1, time stamps aside.  Prints a line for each run that
# differs, then "same: N, different: M" over all runs beside threads=1, and
# exits with 1 when any differs.
#   bench/threads_same.sh <build dir> [quartet sets] [thread counts] [dir]
#   bench/threads_same.sh build 200 "2 4 8"
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 1 ] || { echo "usage: $0 <build dir> [quartet sets] [thread counts] [dir]" >&2; exit 2; }
build=$(realpath "$1")
quartetSets=${2:-200}
counts=${3:-"2 4 8"}
for value in "$quartetSets" $counts; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "$0: $value is not a positive whole number" >&2; exit 2; }
done
geneSets=$(((quartetSets + 9) / 10))
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "${4:-}" threads-same

# mask <file>: the file with the run's time stamps (standard output's start
# and end lines, the run log's dated entries) replaced by <time>.
mask() {
  sed -E -e 's/(Started|Ended) working at .*/\1 working at <time>/' \
    -e 's/^[A-Z][a-z]{2} [ 0-9]?[0-9] [0-9:]+\. /<time>. /' "$1" >"$1.masked"
  mv "$1.masked" "$1"
}

# run_counts <name> <sim arguments> -- <tavrin arguments>: the input in
# <name>/in, each count's files, output and exit code in <name>/t<count>.
run_counts() {
  local name=$1 threads file
  shift
  local sim run
  split_sim_run "$@"
  mkdir -p "$name/in"
  (cd "$name/in" && "$build/tavrin-sim" "${sim[@]}" >sim.out 2>&1)
  for threads in 1 $counts; do
    mkdir -p "$name/t$threads"
    (
      cd "$name/t$threads"
      status=0
      "$build/tavrin" "${run[@]}" threads="$threads" >run.out 2>run.err || status=$?
      echo "$status" >status
      for file in *; do mask "$file"; done
    )
  done
  for threads in $counts; do
    [ "$threads" = 1 ] && continue
    if diff -r "$name/t1" "$name/t$threads" >/dev/null; then
      same=$((same + 1))
    else
      echo "differs: $name at threads=$threads (${sim[*]})"
      differ=$((differ + 1))
    fi
  done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
same=0
differ=0
modes=(random balanced)
for i in $(seq 1 "$quartetSets"); do
  n=$((8 + (i * 37) % 393))
  run_counts "q$i" species=$n quartets=$((n * (5 + (i * 7) % 40))) wrong=0.$(((i / 2) % 4)) \
    mode="${modes[$((i % 2))]}" seed="$i" qrtt=q.qrt otre=m.tre -- qrtt=../in/q.qrt otre=t.tre
done
for i in $(seq 1 "$geneSets"); do
  run_counts "g$i" species=$((6 + (i * 13) % 60)) genes=$((10 + (i * 7) % 200)) length=random \
    missing=0.1 collapse=0.05 seed="$i" gtre=g.tre otre=m.tre -- genes=../in/g.tre otre=t.tre \
    support=s.tre table=s.tsv
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "same: $same, different: $differ"
[ "$differ" -eq 0 ]
