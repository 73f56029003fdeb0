#!/usr/bin/env bash
# How good the gene-tree run's trees are on gene trees with several
# individuals per species, which tavrin-sim draws under the coalescent with
# the individuals' map (individuals=, imap=):
#  1. per branch length and count of individuals: the share of the gene trees'
#     individual quartets (four individuals of four species) that the written
#     tree satisfies beside the model tree's share (tavrin-score genes= with
#     the map), and the Robinson-Foulds distance to the model tree (rf.py);
#  2. the same on gene trees with estimation error (error=, labels=yes), the
#     written tree built without contracting and after contracting the gene
#     trees' branches labelled below each threshold (contract=); the shares
#     are of the quartets of the gene trees as written, errors and all.
#   bench/individuals_quality.sh <build dir> [species] [genes] [seeds]
# Each row sums the seeds 1..seeds (default 3).  Defaults: 30 species, 200
# gene trees.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 4 ] || { echo "usage: $0 <build dir> [species] [genes] [seeds]" >&2; exit 2; }
build=$(realpath "$1")
species=${2:-30}
genes=${3:-200}
seeds=${4:-3}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim" "$build/tavrin-score"
enter_work_dir "" individuals-quality

# takes <pattern> <tavrin-sim keys> -- <tavrin keys>: whether tavrin genes=
# builds a species tree from a small set with those keys, with no '_i' in it
# (a run that ignored individuals= would build one over the individuals) and
# the pattern in its report (a run that ignored contract= would not say how
# many branches it contracted).
takes() {
  local pattern=$1 sim=() run=()
  shift
  split_sim_run "$@"
  "$build/tavrin-sim" species=8 genes=20 gtre=probe.tre otre=probe-model.tre seed=1 \
    "${sim[@]}" >/dev/null &&
    "$build/tavrin" genes=probe.tre otre=probe-out.tre "${run[@]}" >probe.out 2>&1 &&
    ! grep -q '_i' probe-out.tre && grep -qi "$pattern" probe.out
}
individuals=no contract=no
takes "" individuals=2 imap=probe.map -- individuals=probe.map && individuals=yes
takes contract labels=yes -- contract=50 && contract=yes

# share <tree> [individuals=<map>]: the satisfied fraction tavrin-score prints
# for the tree on g.tre.
share() {
  "$build/tavrin-score" tree="$1" genes=g.tre "${@:2}" | sed -n 's/^satisfied fraction: //p'
}

# set_row <label> <tavrin-sim keys> -- <tavrin keys>: one row over the seeds;
# with individuals= among the tavrin-sim keys the map goes to both tools.
set_row() {
  local label=$1 tree_sum=0 model_sum=0 rf_sum=0 rf_max=0 seed t m rf most sim=() run=() map=()
  shift
  split_sim_run "$@"
  [[ " ${sim[*]}" == *" individuals="* ]] && sim+=(imap=i.map) && map=(individuals=i.map)
  for seed in $(seq 1 "$seeds"); do
    "$build/tavrin-sim" species="$species" genes="$genes" gtre=g.tre otre=model.tre \
      seed="$seed" "${sim[@]}" >/dev/null
    "$build/tavrin" genes=g.tre otre=out.tre "${map[@]}" "${run[@]}" >/dev/null
    t=$(share out.tre "${map[@]}")
    m=$(share model.tre "${map[@]}")
    read -r _ rf _ most _ _ < <(python3 "$here/rf.py" out.tre model.tre)
    tree_sum=$(echo "$tree_sum + $t" | bc -l)
    model_sum=$(echo "$model_sum + $m" | bc -l)
    rf_sum=$((rf_sum + rf))
    rf_max=$((rf_max + most))
  done
  printf "| %s | %.6f | %.6f | %d of %d | %.4f |\n" "$label" \
    "$(echo "$tree_sum / $seeds" | bc -l)" "$(echo "$model_sum / $seeds" | bc -l)" \
    "$rf_sum" "$rf_max" "$(echo "$rf_sum / $rf_max" | bc -l)"
}

# error_table <individuals|->: rows with estimation error, without and with
# contract= at several thresholds; - for one lineage a species.
error_table() {
  local length error contract keys count=()
  [ "$1" != - ] && count=(individuals="$1")
  echo
  echo "| length, individuals, error | contract | tree's share | model's share | RF (sum over sets) | RF normalized |"
  echo "|---|---|---|---|---|---|"
  for length in 0.1 0.5 random; do
    for error in 0.2 0.5; do
      for contract in "${thresholds[@]}"; do
        keys=()
        [ "$contract" != - ] && keys=("contract=$contract")
        set_row "$length, ${1/-/one}, $error | $contract" length="$length" "${count[@]}" \
          error="$error" labels=yes -- "${keys[@]}"
      done
    done
  done
}

echo "$species species, $genes gene trees per set, seeds 1..$seeds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
if [ $individuals = yes ]; then
  echo "| length, individuals | tree's share | model's share | RF (sum over sets) | RF normalized |"
  echo "|---|---|---|---|---|"
  for length in 0.1 0.5 1 random; do
    for count in 1 3 1-5; do
      set_row "$length, $count" length="$length" individuals="$count" --
    done
  done
else
  echo "(tavrin genes= builds no species tree from individuals= yet: those tables left out)"
fi
thresholds=(- 10 30 50 70)
if [ $contract = no ]; then
  thresholds=(-)
  echo "(tavrin genes= takes no contract= yet: the estimation error tables without it only)"
fi
# One lineage a species: leaves named by species id, no map.
error_table -
if [ $individuals = yes ]; then error_table 3; fi
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
