#!/usr/bin/env bash
# How good the gene-tree run's trees are, on gene trees that tavrin-sim draws
# under the coalescent: for each set, the share of all gene-tree quartets that
# the written tree satisfies beside the model tree's share (both by
# tavrin-score on the quartets tavrin-quartets writes), and the
# Robinson-Foulds distance of the written tree to the model tree.
#   bench/genes_quality.sh <build dir> [species] [genes] [seeds]
# One table row per branch length (length= of tavrin-sim) and missing share,
# each summed over the seeds 1..seeds (default 3).  Defaults: 30 species,
# 200 gene trees.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 4 ] || { echo "usage: $0 <build dir> [species] [genes] [seeds]" >&2; exit 2; }
build=$(realpath "$1")
species=${2:-30}
genes=${3:-200}
seeds=${4:-3}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
enter_work_dir "" genes-quality

share() {  # the satisfied fraction tavrin-score prints for tree $1
  "$build/tavrin-score" tree="$1" map=g.map qrtt=g.qrt | sed -n 's/^satisfied fraction: //p'
}

echo "$species species, $genes gene trees per set, seeds 1..$seeds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| length | missing | collapse | tree's share | model's share | RF (sum over sets) | RF normalized |"
echo "|---|---|---|---|---|---|---|"
for length in 0.1 0.5 1 random; do
  for missing in 0 0.3; do
    for collapse in 0 0.05; do
      tree_sum=0 model_sum=0 rf_sum=0 rf_max=0
      for seed in $(seq 1 "$seeds"); do
        "$build/tavrin-sim" species="$species" genes="$genes" gtre=g.tre otre=model.tre \
          length="$length" missing="$missing" collapse="$collapse" seed="$seed" >/dev/null
        "$build/tavrin" genes=g.tre otre=out.tre map=g.map >/dev/null
        "$build/tavrin-quartets" genes=g.tre qrtt=g.qrt usemap=g.map >/dev/null
        # The model tree names species by id, the run's tree by the taxon
        # names, which tavrin-sim makes the ids as digits: the same labels.
        t=$(share out.tre)
        m=$(share model.tre)
        read -r _ rf _ most _ _ < <(python3 "$here/rf.py" out.tre model.tre)
        tree_sum=$(echo "$tree_sum + $t" | bc -l)
        model_sum=$(echo "$model_sum + $m" | bc -l)
        rf_sum=$((rf_sum + rf))
        rf_max=$((rf_max + most))
      done
      printf "| %s | %s | %s | %.6f | %.6f | %d of %d | %.4f |\n" "$length" "$missing" "$collapse" \
        "$(echo "$tree_sum / $seeds" | bc -l)" "$(echo "$model_sum / $seeds" | bc -l)" \
        "$rf_sum" "$rf_max" "$(echo "$rf_sum / $rf_max" | bc -l)"
    done
  done
done
