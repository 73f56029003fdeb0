#!/usr/bin/env bash
# Whole-process time of tavrin-quartets writing every quartet of one binary
# caterpillar gene tree, two builds side by side: the runs alternate between
# them so both see the same load.  Prints each run's wall time and peak memory,
# the medians and their ratio (second over first).
#   bench/quartets_bench.sh <tavrin-quartets A> <tavrin-quartets B> [taxa (def 200)] [runs (def 3)]
# Every quartet of 200 taxa is 64,684,950 lines, about 0.9 GB, written to a
# temporary directory that is removed at the end.
set -euo pipefail

usage() {
  echo "usage: $0 <tavrin-quartets A> <tavrin-quartets B> [taxa] [runs]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 4 ] || usage
one=$(realpath "$1")
two=$(realpath "$2")
taxa=${3:-200}
runs=${4:-3}
source "$(dirname "$(realpath "$0")")/script_common.sh"
need_executables "$one" "$two"
enter_work_dir "" quartets-bench

# (((t0,t1),t2),...,t<taxa-1>);
tree="(t0,t1)"
for ((k = 2; k < taxa; k++)); do tree="($tree,t$k)"; done
echo "$tree;" >genes.tre
echo "caterpillar of $taxa taxa, load: $(cut -d' ' -f1-3 /proc/loadavg)"

declare -a timesOne timesTwo
for ((r = 0; r < runs; r++)); do
  for which in one two; do
    bin=$one
    [ $which = two ] && bin=$two
    /usr/bin/time -f "%e %M" -o time.txt "$bin" genes=genes.tre qrtt=q.qrt map=m.map >/dev/null
    read -r wall peak <time.txt
    echo "$which: $wall s wall, $peak KB peak, $(wc -l <q.qrt) lines"
    if [ $which = one ]; then timesOne+=("$wall"); else timesTwo+=("$wall"); fi
    rm -f q.qrt m.map
  done
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
m1=$(median "${timesOne[@]}")
m2=$(median "${timesTwo[@]}")
echo "median: one $m1 s, two $m2 s, two/one $(awk -v a="$m1" -v b="$m2" 'BEGIN {printf "%.3f", b / a}')"
