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

"$build/tavrin-sim" species=8 genes=20 individuals=2 imap=probe.map gtre=probe.tre \
  otre=probe-model.tre seed=1 labels=yes >/dev/null
for key in individuals=probe.map "individuals=probe.map contract=50"; do
  # shellcheck disable=SC2086
  "$build/tavrin" genes=probe.tre $key otre=probe-out.tre >/dev/null 2>&1 &&
    ! grep -q '_i' probe-out.tre || {
    echo "$0: $build/tavrin genes= builds no species tree with $key yet" >&2
    exit 2
  }
done

share() {  # the satisfied fraction tavrin-score prints for tree $1 on gene trees $2
  "$build/tavrin-score" tree="$1" genes="$2" individuals=i.map |
    sed -n 's/^satisfied fraction: //p'
}

# set_row <label> <tavrin-sim keys> <tavrin keys>: one row over the seeds.
set_row() {
  local tree_sum=0 model_sum=0 rf_sum=0 rf_max=0 seed t m rf most
  for seed in $(seq 1 "$seeds"); do
    # shellcheck disable=SC2086
    "$build/tavrin-sim" species="$species" genes="$genes" gtre=g.tre otre=model.tre imap=i.map \
      seed="$seed" $2 >/dev/null
    # shellcheck disable=SC2086
    "$build/tavrin" genes=g.tre individuals=i.map otre=out.tre $3 >/dev/null
    t=$(share out.tre g.tre)
    m=$(share model.tre g.tre)
    read -r _ rf _ most _ _ < <(python3 "$here/rf.py" out.tre model.tre)
    tree_sum=$(echo "$tree_sum + $t" | bc -l)
    model_sum=$(echo "$model_sum + $m" | bc -l)
    rf_sum=$((rf_sum + rf))
    rf_max=$((rf_max + most))
  done
  printf "| %s | %.6f | %.6f | %d of %d | %.4f |\n" "$1" \
    "$(echo "$tree_sum / $seeds" | bc -l)" "$(echo "$model_sum / $seeds" | bc -l)" \
    "$rf_sum" "$rf_max" "$(echo "$rf_sum / $rf_max" | bc -l)"
}

echo "$species species, $genes gene trees per set, seeds 1..$seeds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| length, individuals | tree's share | model's share | RF (sum over sets) | RF normalized |"
echo "|---|---|---|---|---|"
for length in 0.1 0.5 1 random; do
  for individuals in 1 3 1-5; do
    set_row "$length, $individuals" "length=$length individuals=$individuals" ""
  done
done
echo
echo "| length, individuals, error | contract | tree's share | model's share | RF (sum over sets) | RF normalized |"
echo "|---|---|---|---|---|---|"
for length in 0.5 random; do
  for error in 0.1 0.3; do
    for contract in - 10 30 50 70; do
      keys=""
      [ "$contract" != - ] && keys="contract=$contract"
      set_row "$length, 3, $error | $contract" \
        "length=$length individuals=3 error=$error labels=yes" "$keys"
    done
  done
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
