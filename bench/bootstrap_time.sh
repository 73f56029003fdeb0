#!/usr/bin/env bash
# Whole-process wall time and peak memory of tavrin genes= with bootstrap
# replicates beside the same run without them, at threads=1 and on every core
# (threads= not given), on tavrin-sim gene trees: 424 over 103 species with a
# quarter of the taxa missing from each tree (species=103 genes=424
# missing=0.25 length=random seed=424), 424 complete trees over 103 species
# (the same without missing=) cut to 50 to 100 leaves a tree by
# prune_genes.py, and, unless "no" is given, 500 over 200 species
# (missing=0.25, seed=500) for the growth.
#   bench/bootstrap_time.sh <build dir> [replicates] [yes|no] [dir]
# The replicate runs are `replicates=<count> bootstrap= table=` (default 100).
# For each set: the gene trees' leaf range, then one row per run with its
# wall time, peak resident set and the ratio of a replicate run's peak to the
# plain run's at the same threads; every output of threads=1 is compared with
# cmp against every core's (tree, bootstrap tree, table and standard output
# with the time stamps masked), and the replicate run's tree against the plain
# run's.  Exits with 1 when any differs.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 4 ] || { echo "usage: $0 <build dir> [replicates] [yes|no] [dir]" >&2; exit 2; }
build=$(realpath "$1")
replicates=${2:-100}
second=${3:-yes}
[[ $replicates =~ ^[1-9][0-9]*$ ]] || { echo "$0: $replicates is not a positive whole number" >&2; exit 2; }
[ "$second" = yes ] || [ "$second" = no ] || { echo "$0: $second is not yes or no" >&2; exit 2; }
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "${4:-}" bootstrap-time

# leaves <gene tree file>: "fewest to most (mean M)" leaves a tree.
leaves() {
  awk '{ n = gsub(/[(,][^(),:;]+/, "&"); if (NR == 1 || n < lo) lo = n; if (n > hi) hi = n; s += n }
    END { printf "%d to %d (mean %.1f)", lo, hi, s / NR }' "$1"
}

# run <name> <threads or -> <tavrin arguments>: one whole run in <name>/,
# standard output with its time stamps masked in <name>/out; sets $wall and
# $peak (KB).
run() {
  local name=$1 threads=$2
  shift 2
  local count=()
  [ "$threads" = - ] || count=("threads=$threads")
  mkdir -p "$name"
  (cd "$name" && /usr/bin/time -f "%e %M" -o ../time.txt "$build/tavrin" "$@" "${count[@]}" >out)
  sed -i -E 's/(Started|Ended) working at .*/\1 working at <time>/' "$name/out"
  read -r wall peak <time.txt
}

differ=0
# compare <a> <b> <file>...: cmp of each file in both directories.
compare() {
  local a=$1 b=$2 file
  shift 2
  for file in "$@"; do
    if ! cmp -s "$a/$file" "$b/$file"; then
      echo "DIFFERS: $a/$file and $b/$file"
      differ=$((differ + 1))
    fi
  done
}

# one_set <label> <gene tree file>: the four runs, their rows and comparisons.
one_set() {
  local label=$1 genes
  genes=$(realpath "$2")
  local -A walls peaks
  echo
  echo "$label: $(grep -c . "$genes") gene trees, $(leaves "$genes") leaves a tree; load before $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "| run | threads | wall (s) | peak (MiB) | peak / plain run's |"
  echo "|---|---|---:|---:|---:|"
  local kind threads
  for kind in plain replicates; do
    for threads in 1 -; do
      local extra=()
      [ $kind = plain ] || extra=(replicates="$replicates" bootstrap=b.tre table=t.tsv)
      run "$label-$kind-$threads" "$threads" genes="$genes" otre=o.tre "${extra[@]}"
      walls[$kind$threads]=$wall
      peaks[$kind$threads]=$peak
      local shown=$threads ratio=1
      [ "$threads" = - ] && shown="every core ($(nproc))"
      [ $kind = plain ] || ratio=$(ratio "$peak" "${peaks[plain$threads]}")
      printf "| %s | %s | %s | %.1f | %s |\n" \
        "$([ $kind = plain ] && echo "no replicates" || echo "$replicates replicates")" "$shown" \
        "$wall" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$ratio"
    done
  done
  compare "$label-plain-1" "$label-plain--" o.tre out
  compare "$label-replicates-1" "$label-replicates--" o.tre b.tre t.tsv out
  compare "$label-plain-1" "$label-replicates-1" o.tre
  echo
  echo "threads=1 against every core: $([ $differ -eq 0 ] && echo "byte-identical (cmp)" || echo "$differ files differ so far"); load after $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$label threads=1 / every core: no replicates $(ratio "${walls[plain1]}" "${walls[plain-]}")x," \
    "replicates $(ratio "${walls[replicates1]}" "${walls[replicates-]}")x;" \
    "replicates / plain: $(ratio "${walls[replicates1]}" "${walls[plain1]}")x on one thread," \
    "$(ratio "${walls[replicates-]}" "${walls[plain-]}")x on every core"
}

"$build/tavrin-sim" species=103 genes=424 missing=0.25 length=random seed=424 gtre=g103.tre \
  otre=m103.tre >/dev/null
"$build/tavrin-sim" species=103 genes=424 length=random seed=424 gtre=g103-full.tre \
  otre=m103-full.tre >/dev/null
python3 "$here/prune_genes.py" g103-full.tre 50 100 1 >g103-pruned.tre
one_set "424 x 103" g103.tre
one_set "424 x 103, 50-100 leaves" g103-pruned.tre
if [ "$second" = yes ]; then
  "$build/tavrin-sim" species=200 genes=500 missing=0.25 length=random seed=500 gtre=g200.tre \
    otre=m200.tre >/dev/null
  one_set "500 x 200" g200.tre
fi
echo
echo "differences: $differ"
[ "$differ" -eq 0 ]
