#!/usr/bin/env bash
# Two builds side by side on many simulated inputs: each build's tavrin-sim
# writes its own input (quartets from random and balanced model trees of 8 to
# 307 species, 5 to 44 quartets a species, none to 30% wrong; coalescent gene
# trees over 6 to 65 species with random lengths, missing taxa and contracted
# branches), and its tavrin runs on it (tavrin genes= with support= and
# table=, then tavrin-quartets, tavrin-names and tavrin-score on the same
# gene trees), and every fourth quartet set again in the fast mode on two
# threads.  Every file written and every line printed, time stamps and the run
# log aside, must be the same.  For a change that must not move a single draw
# or rounding of the default run.  A set that compares the same is removed
# (the quartet files of the larger gene sets take a gigabyte); SKIP names
# files left out of the comparison (e.g. SKIP="s.tre s.tsv c-s.tre c-s.tsv"
# for a change that moves only the support); B_GENE_ARGS adds arguments to
# build B's gene-tree runs (e.g. B_GENE_ARGS=search=design against a build
# from before that key).
#   bench/same_outputs.sh <build A> <build B> [quartet sets] [gene sets] [dir]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 2 ] || { echo "usage: $0 <build A> <build B> [quartet sets] [gene sets] [dir]" >&2; exit 2; }
a=$(realpath "$1")
b=$(realpath "$2")
quartetSets=${3:-200}
geneSets=${4:-50}
for build in "$a" "$b"; do
  need_executables "$build/tavrin" "$build/tavrin-sim" "$build/tavrin-quartets" \
    "$build/tavrin-names" "$build/tavrin-score"
done
enter_work_dir "${5:-}" same-outputs

# run_both <name> <sim arguments> -- <tavrin arguments>
run_both() {
  local name=$1 build side
  shift
  local sim run
  split_sim_run "$@"
  for side in a b; do
    build=$a
    [ "$side" = b ] && build=$b
    mkdir -p "$name/$side"
    local extra=()
    if [ "$side" = b ] && [[ "${run[0]}" == genes=* ]]; then
      for word in ${B_GENE_ARGS:-}; do extra+=("$word"); done
    fi
    (cd "$name/$side" && "$build/tavrin-sim" "${sim[@]}" >sim.out 2>&1 &&
      "$build/tavrin" "${run[@]}" "${extra[@]}" | grep -v "working at" >run.out &&
      if [ -f g.tre ]; then companions "$build"; fi)
  done
  local skip=(-x ZELT.log) file
  for file in ${SKIP:-}; do skip+=(-x "$file"); done
  if diff -r "${skip[@]}" "$name/a" "$name/b" >/dev/null; then
    same=$((same + 1))
    rm -rf "$name"
  else
    echo "differs: $name (${sim[*]})"
    differ=$((differ + 1))
  fi
}

# companions <build>: the companion tools on the gene trees g.tre and the
# tree t.tre of the run, in the set's directory.
companions() {
  "$1/tavrin-quartets" genes=g.tre qrtt=c.qrt map=c.map >quartets.out 2>&1
  "$1/tavrin-names" tree=t.tre map=c.map to=ids out=c-ids.tre >names.out 2>&1
  "$1/tavrin-score" tree=c-ids.tre qrtt=c.qrt support=c-s.tre table=c-s.tsv \
    >score.out 2>&1
  "$1/tavrin-score" tree=t.tre genes=g.tre >>score.out 2>&1
}

same=0
differ=0
for i in $(seq 1 "$quartetSets"); do
  n=$((8 + (i * 37) % 300))
  mode=random
  [ $((i % 2)) -eq 1 ] && mode=balanced
  run_both "q$i" species=$n quartets=$((n * (5 + i % 40))) wrong=0.$((i % 4)) mode=$mode \
    seed="$i" qrtt=q.qrt otre=m.tre -- qrtt=q.qrt otre=t.tre
  [ $((i % 4)) -eq 0 ] &&
    run_both "f$i" species=$((n * 3)) quartets=$((n * 3 * (5 + i % 40))) wrong=0.$((i % 4)) \
      mode=$mode seed="$i" qrtt=q.qrt otre=m.tre -- qrtt=q.qrt otre=t.tre mode=fast \
      seed="$i" threads=2
done
for i in $(seq 1 "$geneSets"); do
  run_both "g$i" species=$((6 + (i * 13) % 60)) genes=$((10 + (i * 7) % 200)) length=random \
    missing=0.1 collapse=0.05 seed="$i" gtre=g.tre otre=m.tre -- genes=g.tre otre=t.tre \
    support=s.tre table=s.tsv
done
echo "same: $same, different: $differ"
[ "$differ" -eq 0 ]
