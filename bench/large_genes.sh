#!/usr/bin/env bash
# tavrin genes= of two builds side by side on large coalescent gene-tree sets:
# for each set "species:genes" (default 3000:200 and 10000:100), build A's
# tavrin-sim draws the gene trees once (length=random, seed 108), and the two
# builds' tavrin run on them alternately, A first, `pairs` times (default 1),
# at their default thread count and search.  Every run's tree file and
# standard output must be those of the first run, time stamps aside.  Prints
# each run's wall seconds and peak resident set (/usr/bin/time -v), then per
# set the medians and the ratios A / B.
#   bench/large_genes.sh <build A> <build B> [pairs] [species:genes ...]
#   bench/large_genes.sh /tmp/before build 1 3000:200 10000:100
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 2 ] || { echo "usage: $0 <build A> <build B> [pairs] [species:genes ...]" >&2; exit 2; }
a=$(realpath "$1")
b=$(realpath "$2")
pairs=${3:-1}
shift $(($# >= 3 ? 3 : 2))
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(3000:200 10000:100)
[[ $pairs =~ ^[1-9][0-9]*$ ]] || { echo "$0: $pairs is not a positive whole number" >&2; exit 2; }
need_executables "$a/tavrin" "$a/tavrin-sim" "$b/tavrin"
enter_work_dir "${LARGE_GENES_DIR:-}" large-genes

# run <build> <name>: one run on genes.tre, its tree and masked standard
# output kept as <name>.tre and <name>.masked; prints "seconds kilobytes".
run() {
  /usr/bin/time -f "%e %M" -o time.txt "$1/tavrin" genes=genes.tre otre="$2.tre" >"$2.out" \
    2>/dev/null
  sed -e 's/^\(Started\|Ended\) working at .*/\1 working at <time>/' "$2.out" >"$2.masked"
  cat time.txt
}

for set in "${sets[@]}"; do
  species=${set%%:*}
  genes=${set##*:}
  [[ $species =~ ^[0-9]+$ && $genes =~ ^[0-9]+$ ]] || { echo "$0: $set is not species:genes" >&2; exit 2; }
  if [ ! -f "genes-$set.tre" ]; then
    "$a/tavrin-sim" species="$species" genes="$genes" length=random seed=108 \
      gtre="genes-$set.tre" otre="model-$set.tre" >/dev/null
  fi
  ln -sf "genes-$set.tre" genes.tre
  timesA=() timesB=() peaksA=() peaksB=()
  for ((p = 1; p <= pairs; p++)); do
    read -r seconds kb < <(run "$a" "a$p")
    timesA+=("$seconds") peaksA+=("$kb")
    [ "$p" -gt 1 ] || { cp a1.tre first.tre; cp a1.masked first.masked; }
    same "a$p"
    read -r seconds kb < <(run "$b" "b$p")
    timesB+=("$seconds") peaksB+=("$kb")
    same "b$p"
    echo "$set pair $p: A ${timesA[-1]} s ${peaksA[-1]} KB, B ${timesB[-1]} s ${peaksB[-1]} KB ($(uptime | sed 's/.*load/load/'))"
  done
  mA=$(echo "${timesA[@]}" | median) mB=$(echo "${timesB[@]}" | median)
  pA=$(echo "${peaksA[@]}" | median) pB=$(echo "${peaksB[@]}" | median)
  echo "| $species | $genes | $mA | $mB | $(ratio "$mA" "$mB") | $((pA / 1024)) | $((pB / 1024)) | $(ratio "$pB" "$pA") |"
done
echo "columns: species, gene trees, A seconds, B seconds, A / B time, A MiB, B MiB, B / A peak"
echo "same trees and standard output in every run"
