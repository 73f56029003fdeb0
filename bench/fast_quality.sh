#!/usr/bin/env bash
# The fast mode beside the default run, in time and in quality: for each
# species count n (FAST_SPECIES, default "1000 2000 5000"), model tree
# (random, balanced) and seed (1..K, --seeds K, default 1), tavrin-sim draws
# 100n quartets, 10% wrong, keeping its model tree; then, alternated, R times
# each (FAST_RUNS, default 3): the default run at threads=T (FAST_THREADS,
# default 8), with --one-thread the default run at threads=1, and
# `mode=fast threads=T`.  The default runs must write one tree, the fast runs
# are compared with their first.  Prints every run's wall seconds and peak
# resident set (/usr/bin/time -f "%e %M"), then a Markdown table per set:
# median wall times, default / fast, the share of the quartets each tree
# satisfies (tavrin-score, in percent) beside the model tree's, fast - default
# in points, peak memory, and each tree's Robinson-Foulds distance to the
# model tree (rf.py).  Inputs stay in the work dir and are reused.
#   bench/fast_quality.sh <build dir> [--one-thread] [--seeds K] [work dir]
#   FAST_RUNS=1 FAST_SPECIES="200 500" bench/fast_quality.sh build
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"
. "$here/fast_common.sh"

usage() {
  echo "usage: $0 <build dir> [--one-thread] [--seeds K] [work dir]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
oneThread=0 seeds=1 dir=
while [ $# -gt 0 ]; do
  case $1 in
    --one-thread) oneThread=1 ;;
    --seeds) [ $# -ge 2 ] || usage; seeds=$2; shift ;;
    -*) usage ;;
    *) [ -z "$dir" ] || usage; dir=$1 ;;
  esac
  shift
done
runs=${FAST_RUNS:-3}
threads=${FAST_THREADS:-8}
read -r -a sizes <<<"${FAST_SPECIES:-1000 2000 5000}"
[ ${#sizes[@]} -gt 0 ] || usage
whole_numbers "$seeds" "$runs" "$threads" "${sizes[@]}"
need_tools
[ -z "$dir" ] || dir=$(realpath -m "$dir")
enter_work_dir "$dir" fast-quality

# differs <tree> <first tree>: 1 when the trees differ, else 0.
differs() { cmp -s "$1" "$2" && echo 0 || echo 1; }

echo "default threads=$threads$([ "$oneThread" = 0 ] || echo ", default threads=1"), mode=fast threads=$threads;" \
  "$runs runs each, alternated; seeds 1..$seeds; work dir $work; load before: $(load)"
rows=()
for n in "${sizes[@]}"; do
  m=$((100 * n))
  for shape in random balanced; do
    for seed in $(seq 1 "$seeds"); do
      set_dir=n$n-$shape-s$seed
      mkdir -p "$set_dir"
      cd "$set_dir"
      if [ ! -f q.qrt ] || [ ! -f model.tre ]; then
        timed sim "$build/tavrin-sim" species="$n" quartets="$m" wrong=0.1 mode="$shape" \
          seed="$seed" qrtt=q.qrt otre=model.tre
        echo "n $n, m $m, $shape model tree, seed $seed: tavrin-sim $wall s, $peak KB"
      else
        echo "n $n, m $m, $shape model tree, seed $seed: the input of an earlier run"
      fi
      kinds=(default)
      [ "$oneThread" = 0 ] || kinds+=(one)
      kinds+=(fast)
      declare -A walls=() peaks=()
      fastVaries=0 defaultVaries=0
      for ((k = 1; k <= runs; k++)); do
        for kind in "${kinds[@]}"; do
          case $kind in
            default) args=(threads="$threads") label="default threads=$threads" ;;
            one) args=(threads=1) label="default threads=1" ;;
            fast) args=(mode=fast threads="$threads") label="mode=fast threads=$threads" ;;
          esac
          timed "$kind$k" "$build/tavrin" qrtt=q.qrt otre="$kind$k.tre" "${args[@]}"
          echo "  $label, run $k: $wall s, $peak KB"
          walls[$kind]+="$wall " peaks[$kind]+="$peak "
          if [ "$kind" = fast ]; then
            [ "$(differs fast$k.tre fast1.tre)" = 0 ] || fastVaries=1
          else
            [ "$(differs "$kind$k.tre" default1.tre)" = 0 ] || defaultVaries=1
          fi
        done
      done
      [ "$defaultVaries" = 0 ] || {
        echo "$0: the default runs wrote different trees on $set_dir" >&2
        exit 1
      }
      [ "$fastVaries" = 0 ] || echo "  note: the fast runs wrote different trees; the first is scored"
      declare -A medians=() memory=()
      # Unquoted: the lists end in a blank, which median would read as a value.
      for kind in "${kinds[@]}"; do
        medians[$kind]=$(echo ${walls[$kind]} | median)
        memory[$kind]=$(megabytes "$(echo ${peaks[$kind]} | median)")
      done
      shareDefault=$(share default1.tre q.qrt)
      shareFast=$(share fast1.tre q.qrt)
      shareModel=$(share model.tre q.qrt)
      read -r rfDefault most < <(rf default1.tre model.tre)
      read -r rfFast _ < <(rf fast1.tre model.tre)
      one=-
      [ "$oneThread" = 0 ] || one="${medians[one]} ($(ratio "${medians[one]}" "${medians[fast]}")×)"
      echo "  medians: default ${medians[default]} s, fast ${medians[fast]} s, default / fast" \
        "$(ratio "${medians[default]}" "${medians[fast]}")×; shares: default $shareDefault%," \
        "fast $shareFast%, model $shareModel%; RF to the model: default $rfDefault, fast $rfFast of $most"
      rows+=("| $n | $m | $shape | $seed | ${medians[default]} | $one | ${medians[fast]} |\
 $(ratio "${medians[default]}" "${medians[fast]}")× | $shareDefault | $shareFast | $shareModel |\
 $(points "$shareFast" "$shareDefault") | ${memory[default]} | ${memory[fast]} |\
 $rfDefault | $rfFast | $most | $([ "$fastVaries" = 0 ] && echo yes || echo no) |")
      unset walls peaks medians memory
      cd "$work"
    done
  done
done
echo "load after: $(load)"
echo
echo "Wall seconds are medians of $runs alternated runs; shares are the percentage of the set's" \
  "quartets satisfied (tavrin-score); the ratio in brackets is default threads=1 / fast."
echo
echo "| n | m | model tree | seed | default threads=$threads (s) | default threads=1 (s) | fast threads=$threads (s) |\
 default / fast | default share (%) | fast share (%) | model share (%) | fast − default (points) |\
 default peak (MB) | fast peak (MB) | RF default | RF fast | RF max | fast runs agree |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
