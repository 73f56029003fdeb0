#!/usr/bin/env bash
# How right the branch support is, on gene trees that tavrin-sim draws under
# the coalescent with length=random, whose true branch lengths it writes with
# olen=.  For each set:
#   - tavrin-score scores the model tree against its gene trees (support=):
#     every internal branch's estimated coalescent length against its true
#     one (support_quality.py lengths);
#   - tavrin genes= builds a tree with support=: the posteriors of its
#     branches whose split is in the model tree against those whose split is
#     not (support_quality.py posteriors), the Robinson-Foulds distance to the
#     model tree (rf.py), and the normalized quartet score of the built tree
#     beside the model tree's, both from tavrin-score genes=.
#   bench/support_quality.sh <build dir> [seeds] [threads]
# Every row pools the sets of seeds 1..seeds (default 3); the scores are the
# means over the seeds.  threads= (default 4) goes to both tools.  Rows: 50
# species x 200 gene trees, 100 x 500 and 200 x 1000, then 100 species with
# 20 to 3,000 gene trees; each without and with missing=0.1.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 <build dir> [seeds] [threads]" >&2; exit 2; }
build=$(realpath "$1")
seeds=${2:-3}
threads=${3:-4}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
enter_work_dir "" support-quality

# tavrin-score's counts for tree $1 against gene trees $2, as "satisfied of
# quartets-on-the-tree's-taxa": the normalized score, to more digits than printed.
counts() {
  "$build/tavrin-score" tree="$1" genes="$2" threads="$threads" >score.txt
  awk '/^satisfied:/ { s = $2 } /^contradicted:/ { c = $2 } /^unresolved:/ { u = $2 }
       END { printf "%s of %.0f\n", s, s + c + u }' score.txt
}

lengths_rows=()
posterior_rows=()
row() {  # species genes missing
  local species=$1 genes=$2 missing=$3 length_args=() posterior_args=()
  local rf_sum=0 rf_most=0 built_sum=0 model_sum=0
  for seed in $(seq 1 "$seeds"); do
    local s=$species-$genes-$missing-$seed
    "$build/tavrin-sim" species="$species" genes="$genes" length=random missing="$missing" \
      seed="$seed" gtre=g-$s.tre otre=model-$s.tre olen=len-$s.tre >/dev/null
    "$build/tavrin-score" tree=model-$s.tre genes=g-$s.tre support=model-support-$s.tre \
      threads="$threads" >/dev/null
    "$build/tavrin" genes=g-$s.tre otre=built-$s.tre support=built-support-$s.tre \
      threads="$threads" >run-$s.txt
    length_args+=("len-$s.tre" "model-support-$s.tre")
    posterior_args+=("model-$s.tre" "built-support-$s.tre")
    local built model printed
    built=$(counts built-$s.tre g-$s.tre)
    model=$(counts model-$s.tre g-$s.tre)
    printed=$(sed -n 's/^quartets satisfied: //p' run-$s.txt)
    if [ "$printed" != "$built" ]; then
      echo "seed $seed, $species x $genes, missing $missing: tavrin printed $printed," \
        "tavrin-score counts $built" >&2
    fi
    built_sum=$(echo "$built_sum + ${built/ of / \/ }" | bc -l)
    model_sum=$(echo "$model_sum + ${model/ of / \/ }" | bc -l)
    read -r _ rf _ most _ _ < <(python3 "$here/rf.py" built-$s.tre model-$s.tre)
    rf_sum=$((rf_sum + rf))
    rf_most=$((rf_most + most))
  done
  local b abs rel bias corr short_n short_rel long_n long_rel
  read -r _ b _ abs _ rel _ bias _ corr _ short_n short_rel _ long_n long_rel < <(
    python3 "$here/support_quality.py" lengths "${length_args[@]}")
  lengths_rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s (%s) | %s (%s) |' \
    "$species" "$genes" "$missing" "$b" "$abs" "$rel" "$bias" "$corr" \
    "$short_rel" "$short_n" "$long_rel" "$long_n")")
  local in_n in_hi in_lo in_med out_n out_hi out_lo out_med rest
  read -r _ in_n _ in_hi _ in_lo _ in_med _ out_n _ out_hi _ out_lo _ out_med rest < <(
    python3 "$here/support_quality.py" posteriors "${posterior_args[@]}")
  posterior_rows+=("$(printf '| %s | %s | %s | %s of %s | %s | %s | %s | %s | %s | %s | %s | %s | %.8f | %.8f |%s' \
    "$species" "$genes" "$missing" "$rf_sum" "$rf_most" \
    "$in_n" "$in_hi" "$in_lo" "$in_med" "$out_n" "$out_hi" "$out_lo" "$out_med" \
    "$(echo "$built_sum / $seeds" | bc -l)" "$(echo "$model_sum / $seeds" | bc -l)" \
    "${rest:+ $rest}")")
}

echo "seeds 1..$seeds pooled, threads=$threads; load before $(cut -d' ' -f1-3 /proc/loadavg)"
for missing in 0 0.1; do
  row 50 200 $missing
  row 100 500 $missing
  row 200 1000 $missing
done
for missing in 0 0.1; do
  for genes in 20 50 200 1000 3000; do
    row 100 $genes $missing
  done
done
echo "load after $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "The model tree's lengths from its gene trees against the true ones (errors are medians over the branches):"
echo
echo "| species | gene trees | missing | branches | abs. error | rel. error | signed rel. error | correlation | rel. error below 0.5 (branches) | rel. error from 0.5 (branches) |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${lengths_rows[@]}"
echo
echo "The tree tavrin genes= builds: its branches in the model tree and not, and the normalized quartet scores:"
echo
echo "| species | gene trees | missing | RF | in model | PP > 0.95 | PP < 0.5 | median PP | not in model | PP > 0.95 | PP < 0.5 | median PP | built tree's score | model tree's score |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${posterior_rows[@]}"
