#!/usr/bin/env bash
# Whole-process time of tavrin-score with its branch support beside the score
# alone, on 10,000,000 quartets against a tree of 10,000 leaves, for two
# inputs:
#   model: tavrin-sim's random model tree over 10,000 species and 10,000,000
#          quartets drawn from it (10% wrong, seed 1), as bench/score_bench.sh;
#   genes: 100 coalescent gene trees over the same number of species
#          (length=random, seed 1), 100,000 random 4-sets of each written by
#          tavrin-quartets with the species ids as they are, scored against
#          the model tree they were drawn from.
# Each round runs, one after the other on the same input:
#   score          tavrin-score tree=T qrtt=Q
#   score+support  tavrin-score tree=T qrtt=Q support=S table=B
# Three rounds per input; prints every run's wall time and peak memory, the
# medians, the ratio of the medians, the load before and after, and whether
# score+support on the model input is within its 2 s.
#   bench/support_bench.sh <tavrin-score> <tavrin-sim> <tavrin-quartets> [dir]
# The inputs are written to `dir` (a temporary directory by default, removed
# at the end) and kept there for later runs: existing files are used again.
set -euo pipefail

usage() {
  echo "usage: $0 <tavrin-score> <tavrin-sim> <tavrin-quartets> [dir]" >&2
  exit 2
}
if [ $# -lt 3 ] || [ $# -gt 4 ]; then usage; fi
score=$(realpath "$1")
sim=$(realpath "$2")
quartets=$(realpath "$3")
source "$(dirname "$(realpath "$0")")/script_common.sh"
need_executables "$score" "$sim" "$quartets"
enter_work_dir "${4:-}" support-bench

species=10000
count=10000000
genes=100
target=2

# The model input, named as bench/score_bench.sh names it.
model_qrt=score-bench-$species-$count.qrt
model_tre=score-bench-$species-$count.tre
model_quartets "$sim" $species $count "$model_qrt" "$model_tre"
genes_qrt=support-bench-genes-$species-$count.qrt
genes_tre=support-bench-genes-$species.tre
if [ ! -f "$genes_qrt" ] || [ ! -f "$genes_tre" ]; then
  "$sim" species=$species genes=$genes length=random seed=1 gtre=genes.gtre \
    otre="$genes_tre" >/dev/null
  awk -v n=$species 'BEGIN { for (i = 0; i < n; i++) printf "%d\t%d\n", i, i }' >ids.map
  /usr/bin/time -f "tavrin-quartets: %e s wall, %M KB peak" "$quartets" genes=genes.gtre \
    qrtt="$genes_qrt" map=genes.map usemap=ids.map sample=$((count / genes)) >/dev/null
  rm -f genes.gtre genes.map ids.map
fi

median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

# run NAME COMMAND...: one timed run, its wall time kept under NAME.
declare -A walls peaks
run() {
  local name=$1
  shift
  /usr/bin/time -o time.txt -f "%e %M" "$@" >/dev/null
  local wall peak
  read -r wall peak <time.txt
  printf '  %-14s %6s s wall, %7s KB peak\n' "$name" "$wall" "$peak"
  walls[$name]+="$wall "
  peaks[$name]+="$peak "
}

for input in model genes; do
  if [ $input = model ]; then tre=$model_tre qrt=$model_qrt; else tre=$genes_tre qrt=$genes_qrt; fi
  echo "$input: $(wc -c <"$qrt") bytes of quartets in $work/$qrt," \
    "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$score" tree="$tre" qrtt="$qrt" support=support.tre table=support.tsv | sed 's/^/  /'
  echo "  support tree $(wc -c <support.tre) bytes, table $(($(wc -l <support.tsv) - 1)) rows"
  walls=()
  peaks=()
  for round in 1 2 3; do
    echo " round $round"
    run score "$score" tree="$tre" qrtt="$qrt"
    run score+support "$score" tree="$tre" qrtt="$qrt" support=support.tre table=support.tsv
  done
  for name in score score+support; do
    # shellcheck disable=SC2086
    printf ' median %-14s %6s s wall, %7s KB peak\n' "$name" "$(median ${walls[$name]})" \
      "$(median ${peaks[$name]})"
  done
  # shellcheck disable=SC2086
  awk -v a="$(median ${walls[score+support]})" -v b="$(median ${walls[score]})" \
    'BEGIN { printf " score+support / score: %.2f\n", a / b }'
  if [ $input = model ]; then
    # shellcheck disable=SC2086
    awk -v a="$(median ${walls[score+support]})" -v t=$target \
      'BEGIN { printf " target %s s: %s\n", t, a <= t ? "met" : "missed, " a " s" }'
  fi
  echo " load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
rm -f time.txt support.tre support.tsv
