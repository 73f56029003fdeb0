#!/usr/bin/env bash
# Whole-process time, peak memory and file size of tavrin-draw on a tree of
# 10,000 leaves in both layouts: tavrin-sim writes a random model tree over
# 10,000 species with random internal lengths (seed 1), each leaf gets a name
# (Species_<id>) and each internal branch a posterior label from 0.5 to 1 (a
# support tree's shape: internal labels and lengths, none on the leaves).
# Then each layout is drawn five times, the layouts alternated; prints each
# run, the medians and the size of each picture.
#   bench/draw_tree.sh <tavrin-draw> <tavrin-sim> [dir]
# The input is written to `dir` (a temporary directory by default, removed at
# the end) and kept there for later runs.
set -euo pipefail

usage() {
  echo "usage: $0 <tavrin-draw binary> <tavrin-sim binary> [dir]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
draw=$(realpath "$1")
sim=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/script_common.sh"
need_executables "$draw" "$sim"
enter_work_dir "${3:-}" draw-bench

species=10000
tree=draw-bench-$species.tre
if [ ! -f "$tree" ]; then
  "$sim" species=$species genes=1 gtre=gene.tre otre=model.tre olen=lengths.tre \
    length=random seed=1 >/dev/null
  perl -pe 'srand(1); s/([(,])(\d+)(?=[,)])/$1Species_$2/g;
    s/\)(?=:)/")" . sprintf("%.3f", 0.5 + rand() * 0.5)/ge' lengths.tre >"$tree"
fi
echo "input: $(wc -c <"$tree") bytes in $work/$tree, load: $(cut -d' ' -f1-3 /proc/loadavg)"

layouts=(rectangular circular)
for layout in "${layouts[@]}"; do "$draw" tree="$tree" out="$layout.svg" layout="$layout"; done
declare -A walls peaks
for run in 1 2 3 4 5; do
  for layout in "${layouts[@]}"; do
    /usr/bin/time -o time.txt -f "%e %M" "$draw" tree="$tree" out="$layout.svg" \
      layout="$layout" >/dev/null
    read -r wall peak <time.txt
    echo "run $run, $layout: $wall s wall, $peak KB peak"
    walls[$layout]+="$wall "
    peaks[$layout]+="$peak "
  done
done
for layout in "${layouts[@]}"; do
  echo "$layout: median $(echo "${walls[$layout]}" | median) s wall," \
    "$(echo "${peaks[$layout]}" | median) KB peak, $(wc -c <"$layout.svg") bytes"
done
