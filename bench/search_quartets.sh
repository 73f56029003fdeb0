#!/usr/bin/env bash
# Search past the design's tree on quartet files.  Quality: for each seed of
# SEARCH_SEEDS (default "1 2 3 4") and share of wrong quartets of SEARCH_WRONG
# (default "0.1 0.3"), tavrin-sim draws SEARCH_QUARTETS (default 5000)
# quartets over SEARCH_SPECIES (default 500) species and keeps its model tree;
# then the default run and the fast mode each run without search= and with
# search=local and search=deep, every run at threads=T (SEARCH_THREADS,
# default 4).  The run without the key is the design (search=design writes
# its tree byte for byte, which the script checks).  Prints a Markdown table,
# a row per set and run: the share of the quartets each stage's tree
# satisfies (tavrin-score, in percent) beside the model tree's, the
# Robinson-Foulds distance of each to the model tree (fast_rf.py), how many
# of the model's splits each holds (split_counts.py: a design with polytomies
# has a low distance for holding few splits at all) and each run's
# whole-process wall time (/usr/bin/time).  Scale: the fast mode at each
# species count of SEARCH_LARGE (default "1000 5000 10000 100000"), 100 quartets
# per species, without the key, with search=local, and with search=deep where
# the cluster program takes that many species; a table of wall times, peaks
# and the times over the run without the key, measured side by side.
#   bench/search_quartets.sh <build dir> [work dir]
#   SEARCH_SEEDS=1 SEARCH_LARGE= bench/search_quartets.sh build
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"
. "$here/fast_common.sh"

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 <build dir> [work dir]" >&2; exit 2; }
build=$(realpath "$1")
dir=${2:-}
threads=${SEARCH_THREADS:-4}
species=${SEARCH_SPECIES:-500}
quartets=${SEARCH_QUARTETS:-5000}
read -r -a seeds <<<"${SEARCH_SEEDS:-1 2 3 4}"
read -r -a wrongs <<<"${SEARCH_WRONG:-0.1 0.3}"
read -r -a large <<<"${SEARCH_LARGE-1000 5000 10000 100000}"
deepMost=10000  # kDeepMostTaxa in src/reconstruction/quartet_search.h
whole_numbers "$threads" "$species" "$quartets" "${seeds[@]}"
[ ${#large[@]} -eq 0 ] || whole_numbers "${large[@]}"
need_tools
[ -z "$dir" ] || dir=$(realpath -m "$dir")
enter_work_dir "$dir" search-quartets
export FAST_RF=hashed

echo "threads=$threads; $species species, $quartets quartets; work dir $work; load before: $(load)"
rows=()
for seed in "${seeds[@]}"; do
  for wrong in "${wrongs[@]}"; do
    set_dir=s$seed-w$wrong
    mkdir -p "$set_dir"
    cd "$set_dir"
    [ -f q.qrt ] && [ -f model.tre ] ||
      timed sim "$build/tavrin-sim" species="$species" quartets="$quartets" wrong="$wrong" \
        seed="$seed" qrtt=q.qrt otre=model.tre
    shareModel=$(share model.tre q.qrt)
    for run in default fast; do
      base=(qrtt=q.qrt threads="$threads")
      [ $run = default ] || base+=(mode=fast)
      declare -A shares=() rfs=() helds=() walls=()
      for stage in none design local deep; do
        args=("${base[@]}")
        [ $stage = none ] || args+=(search=$stage)
        timed "$run-$stage" "$build/tavrin" "${args[@]}" otre="$run-$stage.tre"
        walls[$stage]=$wall
        shares[$stage]=$(share "$run-$stage.tre" q.qrt)
        read -r count most <<<"$(rf "$run-$stage.tre" model.tre)"
        rfs[$stage]=$count
        read -r _ modelSplits held <<<"$(python3 "$here/split_counts.py" "$run-$stage.tre" model.tre)"
        helds[$stage]=$held
      done
      cmp -s "$run-none.tre" "$run-design.tre" || {
        echo "$0: search=design wrote another tree than the run without it on $set_dir" >&2
        exit 1
      }
      kept=$(awk '/^search kept:/ { print $3 }' "$run-deep.out")
      echo "  seed $seed, wrong $wrong, $run: share design ${shares[none]}%, local" \
        "${shares[local]}%, deep ${shares[deep]}% (kept $kept), model $shareModel%"
      rows+=("| $seed | $wrong | $run | ${shares[none]} | ${shares[local]} | ${shares[deep]} |\
 $shareModel | $(points "${shares[deep]}" "${shares[none]}") |\
 ${rfs[none]} | ${rfs[local]} | ${rfs[deep]} | $most |\
 ${helds[none]} | ${helds[local]} | ${helds[deep]} | $modelSplits |\
 ${walls[none]} | ${walls[local]} | ${walls[deep]} |")
    done
    cd "$work"
  done
done
echo
echo "| seed | wrong | run | design (%) | local (%) | deep (%) | model (%) | deep − design (points) |\
 RF design | RF local | RF deep | RF max | held design | held local | held deep | model splits |\
 design (s) | local (s) | deep (s) |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"

[ ${#large[@]} -gt 0 ] || exit 0
echo
rows=()
for n in "${large[@]}"; do
  set_dir=n$n
  mkdir -p "$set_dir"
  cd "$set_dir"
  [ -f q.qrt ] || timed sim "$build/tavrin-sim" species="$n" quartets=$((100 * n)) wrong=0.1 \
    seed=1 qrtt=q.qrt otre=model.tre
  stages=(none local)
  [ "$n" -gt $deepMost ] || stages+=(deep)
  declare -A walls=() peaks=() shares=()
  for stage in "${stages[@]}"; do
    args=(qrtt=q.qrt mode=fast threads="$threads")
    [ $stage = none ] || args+=(search=$stage)
    timed "$stage" "$build/tavrin" "${args[@]}" otre="$stage.tre"
    walls[$stage]=$wall peaks[$stage]=$peak
    shares[$stage]=$(share "$stage.tre" q.qrt)
    echo "  n $n, ${stage/none/no key}: $wall s, $peak KB, share ${shares[$stage]}%"
  done
  for stage in "${stages[@]}"; do
    ratio=$(awk -v a="${walls[$stage]}" -v b="${walls[none]}" 'BEGIN { printf "%.2f", a / b }')
    rows+=("| $n | $((100 * n)) | ${stage/none/design (no key)} | ${walls[$stage]} |\
 $(megabytes "${peaks[$stage]}") | $ratio | ${shares[$stage]} |")
  done
  cd "$work"
done
echo "| n | quartets | run | wall (s) | peak (MB) | wall / no key | share (%) |"
echo "|---:|---:|---|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo "load after: $(load)"
