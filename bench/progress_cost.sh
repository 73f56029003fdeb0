#!/usr/bin/env bash
# What the progress line costs: two builds' tavrin side by side on the same
# model input, the default run (quartets from tavrin-sim) and the gene-tree run
# (coalescent gene trees), each with standard error on a file (the counters
# only: no line is drawn) and on a pseudo-terminal made by script(1) (the line
# drawn four times a second; standard output goes to a file either way).  The
# four runs of a pair alternate A, B; every run's tree must be the first's.
# Every run has threads= (default 4).  The sizes default to runs of a few
# seconds, past the line's delay of 1.5 s.  Prints each setting's wall
# seconds, the medians and the ratio B / A.
#   bench/progress_cost.sh <build A> <build B> [pairs (default 5)] [species (default 1500)]
#                          [gene species (default 150)] [genes (default 4000)] [threads]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 2 ] || {
  echo "usage: $0 <build A> <build B> [pairs] [species] [gene species] [genes] [threads]" >&2
  exit 2
}
a=$(realpath "$1")
b=$(realpath "$2")
pairs=${3:-5}
species=${4:-1500}
geneSpecies=${5:-150}
genes=${6:-4000}
threads=${7:-4}
need_executables "$a/tavrin" "$b/tavrin" "$a/tavrin-sim"
command -v script >/dev/null || { echo "$0: script (util-linux) is missing" >&2; exit 2; }
enter_work_dir "" progress-cost

model_quartets "$a/tavrin-sim" "$species" $((species * 100)) q.qrt m.tre
"$a/tavrin-sim" species="$geneSpecies" genes="$genes" gtre=g.tre otre=gm.tre seed=1 >/dev/null

# timed <label> <build> <on> <arguments...>: one run, its wall seconds added to
# the label's list; <on> is "file" or "terminal".
timed() {
  local label=$1 build=$2 on=$3
  shift 3
  local command="'$build/tavrin' $* otre=run.tre >run.out"
  local start end
  start=$(date +%s.%N)
  if [ "$on" = file ]; then
    bash -c "$command 2>run.err"
  else
    script -qec "$command" /dev/null >/dev/null
  fi
  end=$(date +%s.%N)
  times[$label]+=" $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')"
  if [ -f "first-$label.tre" ]; then
    cmp -s run.tre "first-$label.tre" || { echo "$0: $label: another tree" >&2; exit 1; }
  else
    cp run.tre "first-$label.tre"
  fi
}

declare -A times
runs=("quartets:qrtt=q.qrt threads=$threads" "genes:genes=g.tre search=design threads=$threads")
for ((p = 1; p <= pairs; p++)); do
  for run in "${runs[@]}"; do
    name=${run%%:*}
    arguments=${run#*:}
    for on in file terminal; do
      timed "$name-$on-A" "$a" "$on" $arguments
      timed "$name-$on-B" "$b" "$on" $arguments
    done
  done
done
# A's and B's trees of one run are the same too.
for run in "${runs[@]}"; do
  name=${run%%:*}
  for on in file terminal; do
    cmp -s "first-$name-$on-A.tre" "first-$name-$on-B.tre" ||
      { echo "$0: $name: A and B give other trees" >&2; exit 1; }
  done
done

echo "quartets: $species species, $((species * 100)) quartets; genes: $geneSpecies species," \
  "$genes gene trees; threads=$threads; $pairs pairs"
for run in "${runs[@]}"; do
  name=${run%%:*}
  for on in file terminal; do
    ma=$(echo "${times[$name-$on-A]}" | median)
    mb=$(echo "${times[$name-$on-B]}" | median)
    echo "$name, standard error on a $on: A${times[$name-$on-A]}"
    echo "$name, standard error on a $on: B${times[$name-$on-B]}"
    echo "$name, standard error on a $on: median A $ma s, B $mb s, B / A $(ratio "$mb" "$ma")"
  done
done
