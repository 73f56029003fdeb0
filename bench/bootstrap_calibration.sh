#!/usr/bin/env bash
# How well the bootstrap percentages of tavrin genes= replicates= are
# calibrated, beside the local posteriors of the same run: on tavrin-sim gene
# trees (30 species complete, 50 species with 30% of the taxa missing from
# each tree; 20, 50 and 200 gene trees; branch lengths random (0.1 to 2) and
# all 0.3 coalescent units; seeds 1..seeds each), one run writes the tree with
# its bootstrap labels (bootstrap=) and with its posteriors (support=).  By
# bin, how many branches of the built trees there are and the share of them
# that are in the model tree (support_quality.py bins, --percent for the
# bootstrap), over all sets and over each length; then for each setting the
# Brier scores and the share in the model tree of the branches with a
# bootstrap of 95 or more and with a posterior of 0.95 or more.
#   bench/bootstrap_calibration.sh <build dir> [seeds] [replicates] [threads]
# Defaults: 5 seeds, replicates=100, threads=4.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 4 ] || { echo "usage: $0 <build dir> [seeds] [replicates] [threads]" >&2; exit 2; }
build=$(realpath "$1")
seeds=${2:-5}
replicates=${3:-100}
threads=${4:-4}
for value in "$seeds" "$replicates" "$threads"; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "$0: $value is not a positive whole number" >&2; exit 2; }
done
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "" bootstrap-calibration

settings=("30 0" "50 0.3")
echo "seeds 1..$seeds, replicates=$replicates, threads=$threads; load before $(cut -d' ' -f1-3 /proc/loadavg)"
started=$(date +%s)
declare -A boot_of post_of
for setting in "${settings[@]}"; do
  read -r species missing <<<"$setting"
  for genes in 20 50 200; do
    for length in random 0.3; do
      key="$species $missing $genes $length"
      boot=()
      post=()
      for seed in $(seq 1 "$seeds"); do
        s=$species-$missing-$genes-$length-$seed
        "$build/tavrin-sim" species="$species" genes="$genes" length="$length" missing="$missing" \
          seed="$seed" gtre=g-$s.tre otre=model-$s.tre >/dev/null
        "$build/tavrin" genes=g-$s.tre otre=built-$s.tre support=pp-$s.tre bootstrap=bs-$s.tre \
          replicates="$replicates" seed="$seed" threads="$threads" >/dev/null
        boot+=(model-$s.tre bs-$s.tre --)
        post+=(model-$s.tre pp-$s.tre --)
      done
      boot_of[$key]="${boot[*]}"
      post_of[$key]="${post[*]}"
      python3 "$here/support_quality.py" bins --percent "${boot[@]}" >"bins-bs-${key// /_}.txt"
      python3 "$here/support_quality.py" bins "${post[@]}" >"bins-pp-${key// /_}.txt"
    done
  done
done
echo "load after $(cut -d' ' -f1-3 /proc/loadavg), $(($(date +%s) - started)) s"

# table <bootstrap bins> <posterior bins>: the two calibrations side by side.
table() {
  echo "| bootstrap | branches | in model | share in | mean | posterior | branches | in model | share in | mean |"
  echo "|---|---:|---:|---:|---:|---|---:|---:|---:|---:|"
  paste <(grep ' bin ' "$1") <(grep ' bin ' "$2") | awk '{
    bs = $4 == $5 ? $4 : $4 "-" $5 - 1
    pp = "[" $15 ", " $16 (NR == 6 ? "]" : ")")
    printf "| %s | %d | %d | %s | %s | %s | %d | %d | %s | %s |\n", bs, $7, $9,
      $7 ? sprintf("%.3f", $9 / $7) : "-", $7 ? sprintf("%.1f", $11) : "-", pp, $18, $20,
      $18 ? sprintf("%.3f", $20 / $18) : "-", $18 ? sprintf("%.3f", $22) : "-" }'
  paste <(grep brier "$1") <(grep brier "$2") |
    awk '{ printf "\nBrier: bootstrap %s, posterior %s; calibration gap: bootstrap %s, posterior %s\n", $4, $10, $6, $12 }'
}

for which in all random 0.3; do
  boot=()
  post=()
  for key in "${!boot_of[@]}"; do
    [ "$which" = all ] || [ "${key##* }" = "$which" ] || continue
    read -r -a words <<<"${boot_of[$key]}"
    boot+=("${words[@]}")
    read -r -a words <<<"${post_of[$key]}"
    post+=("${words[@]}")
  done
  python3 "$here/support_quality.py" bins --percent "${boot[@]}" >bs-$which.txt
  python3 "$here/support_quality.py" bins "${post[@]}" >pp-$which.txt
  echo
  if [ "$which" = all ]; then
    echo "Every set pooled: branches of the built trees by bootstrap and by posterior, and the share in the model tree:"
  else
    echo "Lengths $which, pooled:"
  fi
  echo
  table bs-$which.txt pp-$which.txt
done

echo
echo "By setting ($seeds seeds each): the branches of the built trees, the share in the model tree, the Brier scores, and the branches with a bootstrap of 95 or more and with a posterior of 0.95 or more, with the share in the model tree:"
echo
echo "| species | missing | gene trees | lengths | branches | in model | Brier bootstrap | Brier posterior | bootstrap >= 95 | share in | posterior >= 0.95 | share in |"
echo "|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for setting in "${settings[@]}"; do
  read -r species missing <<<"$setting"
  for genes in 20 50 200; do
    for length in random 0.3; do
      key="$species $missing $genes $length"
      cat "bins-bs-${key// /_}.txt" "bins-pp-${key// /_}.txt" | tr '\n' ' ' | awk -v row="$species | $missing | $genes | $length" '
        { for (f = 1; f <= NF; f++) w[f] = $f }
        END {
          # Per file: 6 bin lines of 11 words, then the brier line of 6.
          for (half = 0; half < 2; half++) {
            base = half * 72
            n[half] = 0; k[half] = 0; hn[half] = 0; hk[half] = 0
            for (b = 0; b < 6; b++) {
              o = base + b * 11
              n[half] += w[o + 7]; k[half] += w[o + 9]
              if (b >= 4) { hn[half] += w[o + 7]; hk[half] += w[o + 9] }
            }
            brier[half] = w[base + 66 + 4]
          }
          printf "| %s | %d | %.3f | %s | %s | %d | %s | %d | %s |\n", row, n[0], k[0] / n[0],
            brier[0], brier[1], hn[0], hn[0] ? sprintf("%.3f", hk[0] / hn[0]) : "-", hn[1],
            hn[1] ? sprintf("%.3f", hk[1] / hn[1]) : "-"
        }'
    done
  done
done
