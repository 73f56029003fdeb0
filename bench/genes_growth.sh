#!/usr/bin/env bash
# Whole-process time and peak memory of tavrin genes= as the species and the
# gene trees grow, on gene trees tavrin-sim draws under the coalescent
# (length=random, seed 1), and on the set shaped like a published one: 424
# gene trees over 103 taxa with 50 to 100 leaves each (taxa removed at random
# by prune_genes.py).
#   bench/genes_growth.sh <build dir> [runs] [threads]
# Each row is the median of `runs` runs (default 3), standard output to
# /dev/null; `threads` is passed as threads= (default: none, every core).
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 <build dir> [runs] [threads]" >&2; exit 2; }
build=$(realpath "$1")
runs=${2:-3}
threads=()
[ $# -eq 3 ] && threads=("threads=$3")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d /tmp/tavrin-genes-growth-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

row() {  # species genes gene-tree-file
  local times=() peaks=()
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt "$build/tavrin" genes="$3" otre=out.tre "${threads[@]}" >/dev/null
    read -r t m <time.txt
    times+=("$t")
    peaks+=("$m")
  done
  local quartets
  quartets=$("$build/tavrin" genes="$3" otre=out.tre | sed -n 's/^resolved quartets: //p')
  printf "| %s | %s | %s | %s s | %s MB |\n" "$1" "$2" "$quartets" \
    "$(printf '%s\n' "${times[@]}" | median)" \
    "$(( $(printf '%s\n' "${peaks[@]}" | median) / 1024 ))"
}

sim() {  # species genes
  "$build/tavrin-sim" species="$1" genes="$2" gtre=g-$1-$2.tre otre=model.tre length=random \
    seed=1 >/dev/null
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), ${threads[*]:-every core: $(nproc)}"
echo
echo "| species | gene trees | resolved quartets | time (median of $runs) | peak memory |"
echo "|---:|---:|---:|---:|---:|"
sim 103 424
python3 "$here/prune_genes.py" g-103-424.tre 50 100 1 >shaped.tre
row "103 (50-100 per tree)" 424 shaped.tre
for species in 50 100 200 500 1000; do
  sim "$species" 1000
  row "$species" 1000 "g-$species-1000.tre"
done
for genes in 100 300 3000; do
  sim 200 "$genes"
  row 200 "$genes" "g-200-$genes.tre"
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
