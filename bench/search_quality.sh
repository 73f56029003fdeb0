#!/usr/bin/env bash
# How far search= gets past the design's tree on hard gene-tree sets: few
# gene trees, short branches, many missing taxa and estimation error.
#   bench/search_quality.sh <build dir> [sets] [starts] [jobs] [dir]
# First the three sets of bench/hard-sets/: for search=design, local and
# deep, the normalized quartet score of the written tree against the gene
# trees (the last line of the run, which tavrin-score genes= prints too) and
# its normalized RF distance to the model tree (rf.py), beside the target
# score given with the set.  Then <sets> (default 30) sets that tavrin-sim
# draws (search_quality.py sets: 30-200 species, 10-200 gene trees, length
# 0.05-0.3, missing 0.2-0.6, error 0.2-0.5, fixed seeds): the three stages,
# the best of <starts> (default 20) runs of search=local from random trees
# over the design tree's leaves (search_quality.py random-tree), and the
# model tree's score; a set where deep scores below that best is flagged.
# Every run has threads=4; <jobs> sets (default 1) run at once.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 5 ] || {
  echo "usage: $0 <build dir> [sets] [starts] [jobs] [dir]" >&2
  exit 2
}
build=$(realpath "$1")
sets=${2:-30}
starts=${3:-20}
jobs=${4:-1}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim" "$build/tavrin-score"
enter_work_dir "${5:-}" search-quality

# The target score given with each hard set.
declare -A target=([s30-g10]=0.513701 [s80-g25]=0.550223 [s40-g100]=0.415416)

final_score() { sed -n 's/^normalized quartet score: //p' "$1"; }
norm_rf() { python3 "$here/rf.py" "$1" "$2" | awk '{ print $6 }'; }

# stage_run <genes> <model> <name> <tavrin keys>...: runs tavrin genes=<genes>
# otre=<name>.tre with the keys, standard output to <name>.out; prints
# "<score> <RF>".
stage_run() {
  local genes=$1 model=$2 name=$3
  shift 3
  "$build/tavrin" genes="$genes" otre="$name.tre" threads=4 "$@" >"$name.out"
  echo "$(final_score "$name.out") $(norm_rf "$name.tre" "$model")"
}

echo "load $(cut -d' ' -f1-3 /proc/loadavg); threads=4 in every run"
echo
echo "Hard sets (bench/hard-sets/):"
echo
echo "| set | model's score | design | local | deep | kept | target | deep reaches it | RF design / local / deep |"
echo "|---|---:|---:|---:|---:|---|---:|---|---|"
for set in s30-g10 s80-g25 s40-g100; do
  genes=$here/hard-sets/$set/genes.tre
  model=$here/hard-sets/$set/model.tre
  read -r d_s d_rf < <(stage_run "$genes" "$model" "$set-design" search=design)
  read -r l_s l_rf < <(stage_run "$genes" "$model" "$set-local" search=local)
  read -r p_s p_rf < <(stage_run "$genes" "$model" "$set-deep" search=deep)
  m=$("$build/tavrin-score" tree="$model" genes="$genes" | tail -n 1 | awk '{ print $NF }')
  kept=$(sed -n 's/^search kept: //p' "$set-deep.out")
  reach=$(awk -v a="$p_s" -v b="${target[$set]}" 'BEGIN { print (a >= b ? "yes" : "no, " sprintf("%+.6f", a - b)) }')
  printf "| %s | %s | %s | %s | %s | %s | %s | %s | %.3f / %.3f / %.3f |\n" "$set" "$m" "$d_s" \
    "$l_s" "$p_s" "$kept" "${target[$set]}" "$reach" "$d_rf" "$l_rf" "$p_rf"
done

# one_set <species> <genes> <length> <missing> <error> <seed>: writes the
# table row of one generated set to row-<seed>.
one_set() {
  local s=$1 g=$2 len=$3 mis=$4 err=$5 seed=$6 dir=set-$6
  mkdir -p "$dir"
  (
    cd "$dir"
    "$build/tavrin-sim" species="$s" genes="$g" gtre=g.tre otre=model.tre length="$len" \
      missing="$mis" error="$err" seed="$seed" >/dev/null
    read -r d_s d_rf < <(stage_run g.tre model.tre design search=design)
    read -r l_s l_rf < <(stage_run g.tre model.tre local search=local)
    read -r p_s p_rf < <(stage_run g.tre model.tre deep search=deep)
    local best_s=-1 best_rf=0 k score rf
    for k in $(seq 1 "$starts"); do
      python3 "$here/search_quality.py" random-tree design.tre "$k" >start.tre
      read -r score rf < <(stage_run g.tre model.tre from search=local start=start.tre)
      if awk -v a="$score" -v b="$best_s" 'BEGIN { exit !(a > b) }'; then
        best_s=$score best_rf=$rf
      fi
    done
    local m flag
    m=$("$build/tavrin-score" tree=model.tre genes=g.tre | tail -n 1 | awk '{ print $NF }')
    flag=$(awk -v a="$p_s" -v b="$best_s" 'BEGIN { print (a < b ? "**below**" : "") }')
    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.3f / %.3f / %.3f / %.3f | %s |\n" \
      "$seed" "$s" "$g" "$len" "$mis" "$err" "$m" "$d_s" "$l_s" "$p_s" "$best_s" \
      "$d_rf" "$l_rf" "$p_rf" "$best_rf" "$flag"
  ) >"row-$seed"
}

python3 "$here/search_quality.py" sets "$sets" 33 >sets.txt
running=0
while read -r s g len mis err seed; do
  one_set "$s" "$g" "$len" "$mis" "$err" "$seed" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done <sets.txt
wait

echo
echo "Generated sets (tavrin-sim species= genes= length= missing= error= seed=), best of $starts"
echo "search=local runs from random trees:"
echo
echo "| seed | species | genes | length | missing | error | model | design | local | deep | best of starts | RF design / local / deep / best | deep below best |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|"
while read -r _ _ _ _ _ seed; do cat "row-$seed"; done <sets.txt
cat row-* | awk -F'|' '{ n++; d += $9; l += $10; p += $11; b += $12; if ($11 + 0 >= $12 + 0) ok++;
  if ($11 + 0 > $9 + 0) up++ }
  END { printf "\n%d sets: mean design %.6f, local %.6f, deep %.6f, best of starts %.6f; deep at or above the best in %d, above design in %d\n", n, d / n, l / n, p / n, b / n, ok, up }'
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
