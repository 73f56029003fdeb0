#!/usr/bin/env bash
# tavrin genes= with bootstrap replicates at threads=1, at threads=4 and on
# every core (threads= not given) on many tavrin-sim gene-tree sets (10 to
# 120 species, 10 to 200 gene trees, none to 40% of the taxa missing, random
# or short branches of 0.05 to 0.3 units, collapse= on every fifth set and
# one to three individuals a species on every seventh, each set its own seed
# and its own replicate seed).  Each run writes the tree, the bootstrap tree,
# the replicate trees and the table (replicates=20 by default); every file,
# standard output with its time stamps masked, standard error and the exit
# code must be those of threads=1.  The main tree must also be that of a run
# without replicates= (at threads=4), its table that table with one more
# column, and its standard output that output with the replicates' two lines.
# A set that compares the same is removed, so that only the differing ones
# stay in the directory; prints a line for each difference, how many sets
# ended with each exit code, then "same: N, different: M" over the sets, and
# exits with 1 when any differs.
#   bench/bootstrap_same_threads.sh <build dir> [sets] [replicates] [dir]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 1 ] && [ $# -le 4 ] || { echo "usage: $0 <build dir> [sets] [replicates] [dir]" >&2; exit 2; }
build=$(realpath "$1")
sets=${2:-100}
replicates=${3:-20}
for value in "$sets" "$replicates"; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "$0: $value is not a positive whole number" >&2; exit 2; }
done
need_executables "$build/tavrin" "$build/tavrin-sim"
if [ $# -eq 4 ]; then
  work=$4
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/tavrin-bootstrap-same-XXXXXX)
fi
cd "$work"

# run <dir> <threads or -> <tavrin arguments>: one run in <dir>, its standard
# output (time stamps masked), standard error and exit code beside its files.
run() {
  local dir=$1 threads=$2
  shift 2
  local count=()
  [ "$threads" = - ] || count=("threads=$threads")
  mkdir -p "$dir"
  (
    cd "$dir"
    status=0
    "$build/tavrin" "$@" "${count[@]}" >out 2>err || status=$?
    echo "$status" >status
    sed -i -E 's/(Started|Ended) working at .*/\1 working at <time>/' out
  )
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $sets sets, replicates=$replicates, threads=1, 4 and every core ($(nproc))"
same=0
differ=0
declare -A codes
missings=(0 0.1 0.25 0.4)
lengths=(random 0.05 0.1 0.3 random)
for i in $(seq 1 "$sets"); do
  name=s$i
  sim=(species=$((10 + (i * 37) % 111)) genes=$((10 + (i * 53) % 191)) missing=${missings[$((i % 4))]}
    length=${lengths[$(((i / 4) % 5))]} seed="$i" gtre=g.tre otre=m.tre)
  read=(genes=../in/g.tre)
  [ $((i % 5)) -eq 0 ] && sim+=(collapse=0.05)
  if [ $((i % 7)) -eq 3 ]; then
    sim+=(individuals=1-3 imap=imap.txt)
    read+=(individuals=../in/imap.txt)
  fi
  mkdir -p "$name/in"
  (cd "$name/in" && "$build/tavrin-sim" "${sim[@]}" >sim.out 2>&1)
  boot=(replicates="$replicates" seed=$((i * 7919)) otre=o.tre bootstrap=b.tre bstrees=r.tre table=t.tsv)
  for threads in 1 4 -; do run "$name/t$threads" "$threads" "${read[@]}" "${boot[@]}"; done
  run "$name/plain" 4 "${read[@]}" otre=o.tre table=t.tsv
  bad=()
  for threads in 4 -; do
    diff -r "$name/t1" "$name/t$threads" >/dev/null || bad+=("threads=$threads")
  done
  cmp -s "$name/t1/o.tre" "$name/plain/o.tre" || bad+=("tree without replicates=")
  cmp -s "$name/t1/status" "$name/plain/status" || bad+=("exit code without replicates=")
  if [ -f "$name/t1/t.tsv" ] || [ -f "$name/plain/t.tsv" ]; then
    sed 's/\t[^\t]*$//' "$name/t1/t.tsv" | cmp -s - "$name/plain/t.tsv" ||
      bad+=("table without replicates=")
  fi
  grep -v -e '^replicates: ' -e '^bootstrap: ' "$name/t1/out" | cmp -s - "$name/plain/out" ||
    bad+=("standard output without replicates=")
  code=$(cat "$name/t1/status")
  codes[$code]=$((${codes[$code]:-0} + 1))
  if [ ${#bad[@]} -eq 0 ]; then
    same=$((same + 1))
    rm -rf "$name"
  else
    differ=$((differ + 1))
    printf 'differs: %s (%s): %s\n' "$name" "${sim[*]}" "$(IFS=,; echo "${bad[*]}")"
  fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "exit codes at threads=1: $(for code in "${!codes[@]}"; do echo "$code: ${codes[$code]} sets"; done | sort -n | paste -s -d, | sed 's/,/, /g')"
echo "same: $same, different: $differ"
if [ "$differ" -eq 0 ] && [ $# -lt 4 ]; then
  cd /
  rm -rf "$work"
elif [ "$differ" -gt 0 ]; then
  echo "the differing sets are kept in $work"
fi
[ "$differ" -eq 0 ]
