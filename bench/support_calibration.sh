#!/usr/bin/env bash
# How well the posteriors are calibrated on gene trees that miss taxa: for
# each set of tavrin-sim gene trees (species=30, missing=0.3), tavrin genes=
# builds a tree, and its branches get their support twice: from tavrin-score
# (each gene tree one observation) and from bench/pooled-support (every gene
# tree's 4-sets pooled over the species tree's).  By posterior bin, how many
# branches, how many of them are in the model tree, and their mean posterior
# (support_quality.py bins), sets pooled; with the Brier score and the
# calibration gap of each.
#   bench/support_calibration.sh <bench build dir> [seeds] [threads]
# Sets: gene trees 20, 50 and 200, branch lengths random (0.1 to 2) and all
# 0.3 coalescent units, seeds 1..seeds (default 20) each.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 <bench build dir> [seeds] [threads]" >&2; exit 2; }
build=$(realpath "$1")
seeds=${2:-20}
threads=${3:-4}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim" "$build/tavrin-score" "$build/bench/pooled-support"
enter_work_dir "" support-calibration

echo "seeds 1..$seeds, threads=$threads; load before $(cut -d' ' -f1-3 /proc/loadavg)"
groups=()
declare -A rows_of
for genes in 20 50 200; do
  for length in random 0.3; do
    part=()
    for seed in $(seq 1 "$seeds"); do
      s=$genes-$length-$seed
      "$build/tavrin-sim" species=30 genes="$genes" length="$length" missing=0.3 seed="$seed" \
        gtre=g-$s.tre otre=model-$s.tre >/dev/null
      "$build/tavrin" genes=g-$s.tre otre=built-$s.tre threads="$threads" >/dev/null
      "$build/tavrin-score" tree=built-$s.tre genes=g-$s.tre support=per-gene-$s.tre \
        threads="$threads" >/dev/null
      "$build/bench/pooled-support" built-$s.tre g-$s.tre pooled-$s.tre
      part+=(model-$s.tre per-gene-$s.tre pooled-$s.tre --)
    done
    groups+=("${part[@]}")
    rows_of[$genes-$length]=$(python3 "$here/support_quality.py" bins "${part[@]}" | grep brier |
      awk '{ printf "%s %s ", $4, $6 }')
  done
done
echo "load after $(cut -d' ' -f1-3 /proc/loadavg)"
echo
python3 "$here/support_quality.py" bins "${groups[@]}" >bins.txt
echo "All sets pooled: branches of the built trees by posterior, how many are in the model tree, and their mean posterior:"
echo
echo "| posterior | per gene: branches | in model | share in | mean PP | pooled: branches | in model | share in | mean PP |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
paste <(grep '^column 0 bin' bins.txt) <(grep '^column 1 bin' bins.txt) | awk '{
  printf "| %s to %s | %d | %d | %s | %s | %d | %d | %s | %s |\n", $4, $5, $7, $9,
    $7 ? sprintf("%.3f", $9 / $7) : "NA", $11, $18, $20, $18 ? sprintf("%.3f", $20 / $18) : "NA", $22 }'
echo
grep brier bins.txt | awk '{ printf "%s: Brier %s, calibration gap %s\n", $2 == 0 ? "per gene" : "pooled", $4, $6 }'
echo
echo "By set (Brier and calibration gap, per gene then pooled):"
echo
echo "| gene trees | lengths | per gene: Brier | gap | pooled: Brier | gap |"
echo "|---:|---|---:|---:|---:|---:|"
for genes in 20 50 200; do
  for length in random 0.3; do
    read -r b0 e0 b1 e1 <<<"${rows_of[$genes-$length]}"
    echo "| $genes | $length | $b0 | $e0 | $b1 | $e1 |"
  done
done
