#!/usr/bin/env bash
# Whole-process time of tavrin-score on 10,000,000 quartets against a tree of
# 10,000 leaves: tavrin-sim writes a random model tree over 10,000 species and
# 10,000,000 quartets drawn from it (10% wrong, seed 1), then tavrin-score
# scores the model tree against them three times.  Prints the score, each
# run's wall time and peak memory, and the medians.
#   bench/score_bench.sh <tavrin-score> <tavrin-sim> [dir]
# The input is written to `dir` (a temporary directory by default, removed at
# the end) and kept there for later runs: an existing pair is used again.
set -euo pipefail

usage() {
  echo "usage: $0 <tavrin-score binary> <tavrin-sim binary> [dir]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
score=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/script_common.sh"
need_executables "$score" "$sim"
enter_work_dir "${3:-}" score-bench

species=10000
quartets=10000000
qrt=score-bench-$species-$quartets.qrt
tree=score-bench-$species-$quartets.tre
model_quartets "$sim" $species $quartets "$qrt" "$tree"
echo "input: $(wc -c <"$qrt") bytes of quartets in $work/$qrt, load: $(cut -d' ' -f1-3 /proc/loadavg)"

"$score" tree="$tree" qrtt="$qrt"
walls=()
peaks=()
for run in 1 2 3; do
  /usr/bin/time -o time.txt -f "%e %M" "$score" tree="$tree" qrtt="$qrt" >/dev/null
  read -r wall peak <time.txt
  echo "run $run: $wall s wall, $peak KB peak"
  walls+=("$wall")
  peaks+=("$peak")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
echo "median: $(median "${walls[@]}") s wall, $(median "${peaks[@]}") KB peak"
