#!/usr/bin/env bash
# Whole-process time of tavrin-score trees= beside one tavrin-score tree= run
# per tree, on the same trees and input:
#   quartets  10,000,000 quartets drawn from a 10,000-leaf model tree (10%
#             wrong, seed 1, as bench/score_bench.sh) and a file of K trees:
#             the model tree and K-1 random trees over the same species
#   genes     1,000 coalescent gene trees over 200 species (length=random,
#             seed 1) and the model tree with K-1 random trees
# Each round runs, alternated: the K tree= runs with threads=1 one after
# another (their wall times summed, their largest peak kept), trees= with
# threads=1, and trees= with threads=T.  Every row must be the counts of its tree= run, at both
# thread counts.  Prints each round, the medians, and the ratios of the tree=
# runs' total to each trees= run.
#   bench/score_trees_bench.sh <build dir> [K (def 10)] [T (def 4)] [rounds (def 3)] [dir]
# The inputs are written to `dir` (a temporary directory by default, removed
# at the end) and kept there for later runs.
set -euo pipefail

usage() {
  echo "usage: $0 <build dir> [trees] [threads] [rounds] [dir]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 5 ]; then usage; fi
build=$(realpath "$1")
count=${2:-10}
threads=${3:-4}
rounds=${4:-3}
source "$(dirname "$(realpath "$0")")/script_common.sh"
score=$build/tavrin-score
sim=$build/tavrin-sim
need_executables "$score" "$sim"
enter_work_dir "${5:-}" score-trees-bench

# trees_file <species> <model tree> <file>: the model tree, then count-1
# random trees over the same species, one a line.
trees_file() {
  if [ -f "$3" ]; then return; fi
  cat "$2" >"$3"
  for k in $(seq 2 "$count"); do
    "$sim" species="$1" quartets=1 qrtt=/dev/null otre=random-tree.tre seed="$k" >/dev/null
    cat random-tree.tre >>"$3"
  done
}

# run_case <name> <trees file> <input key>...: the rounds of one input.
run_case() {
  local name=$1 file=$2
  shift 2
  local singles=() ones=() manys=() single_peaks=() one_peaks=() many_peaks=()
  for round in $(seq "$rounds"); do
    # The K tree= runs, their rows built from the eight lines of each.
    local total=0 peak=0 k=0 rows=""
    while IFS= read -r tree; do
      k=$((k + 1))
      printf '%s\n' "$tree" >one.tre
      /usr/bin/time -o time.txt -f "%e %M" "$score" tree=one.tre "$@" threads=1 >one.out
      read -r wall kb <time.txt
      total=$(awk -v a="$total" -v b="$wall" 'BEGIN { print a + b }')
      if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
      rows+="$k$(sed 's/.*: /\t/' one.out | tr -d '\n')"$'\n'
    done <"$file"
    /usr/bin/time -o time.txt -f "%e %M" "$score" trees="$file" "$@" threads=1 >one-thread.out
    read -r one_wall one_kb <time.txt
    /usr/bin/time -o time.txt -f "%e %M" "$score" trees="$file" "$@" threads="$threads" \
      >threads.out
    read -r many_wall many_kb <time.txt
    for out in one-thread.out threads.out; do
      if [ "$(tail -n +2 "$out")" != "${rows%$'\n'}" ]; then
        echo "$0: $name: the rows of $out are not the counts of the tree= runs" >&2
        exit 1
      fi
    done
    echo "$name round $round: $count tree= runs $total s (largest peak $peak KB)," \
      "trees= threads=1 $one_wall s ($one_kb KB), threads=$threads $many_wall s ($many_kb KB)"
    singles+=("$total")
    ones+=("$one_wall")
    manys+=("$many_wall")
    single_peaks+=("$peak")
    one_peaks+=("$one_kb")
    many_peaks+=("$many_kb")
  done
  local s o m
  s=$(echo "${singles[*]}" | median)
  o=$(echo "${ones[*]}" | median)
  m=$(echo "${manys[*]}" | median)
  echo "$name medians: tree= runs $s s ($(echo "${single_peaks[*]}" | median) KB)," \
    "trees= threads=1 $o s ($(echo "${one_peaks[*]}" | median) KB)," \
    "threads=$threads $m s ($(echo "${many_peaks[*]}" | median) KB);" \
    "tree= runs / trees= threads=1: $(ratio "$s" "$o"), / threads=$threads: $(ratio "$s" "$m")"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
model_quartets "$sim" 10000 10000000 q.qrt q-model.tre
trees_file 10000 q-model.tre q-trees.tre
run_case quartets q-trees.tre qrtt=q.qrt

if [ ! -f g.tre ]; then
  "$sim" species=200 genes=1000 gtre=g.tre otre=g-model.tre length=random seed=1 >/dev/null
fi
trees_file 200 g-model.tre g-trees.tre
run_case genes g-trees.tre genes=g.tre
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
