#!/usr/bin/env bash
# Whether the default run and the fast mode give back the model tree from
# noise-free quartets (wrong=0): at small sizes (FAST_SMALL, default
# "8 12 16 20") every 4-set of the model tree once, and at larger ones
# (FAST_SPECIES, default "100 1000 5000") 100n quartets that tavrin-sim
# draws, for a random and a balanced model tree and seeds 1..K (--seeds K,
# default 1).  tavrin-sim draws its 4-sets at random and can repeat one, so
# it cannot write every 4-set: the small sets are tavrin-quartets' quartets of
# the model tree read as a gene tree, with a map that keeps every species id.
# One default run and one `mode=fast` run each, both at threads=T
# (FAST_THREADS, default 8), with wall seconds and peak resident set
# (/usr/bin/time -f "%e %M"); each tree's Robinson-Foulds distance to the
# model tree (rf.py), exact when 0, and the share of the quartets each
# satisfies (tavrin-score, in percent; the model tree's is 100).  Prints a Markdown table and the counts of
# exact trees.
#   bench/fast_exact.sh <build dir> [--seeds K] [work dir]
#   FAST_SMALL="8 12" FAST_SPECIES="100 200" bench/fast_exact.sh build
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"
. "$here/fast_common.sh"

usage() {
  echo "usage: $0 <build dir> [--seeds K] [work dir]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
seeds=1 dir=
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) [ $# -ge 2 ] || usage; seeds=$2; shift ;;
    -*) usage ;;
    *) [ -z "$dir" ] || usage; dir=$1 ;;
  esac
  shift
done
threads=${FAST_THREADS:-8}
read -r -a small <<<"${FAST_SMALL-8 12 16 20}"
read -r -a sizes <<<"${FAST_SPECIES-100 1000 5000}"
[ $((${#small[@]} + ${#sizes[@]})) -gt 0 ] || usage
whole_numbers "$seeds" "$threads" "${small[@]}" "${sizes[@]}"
for n in "${small[@]}" "${sizes[@]}"; do
  [ "$n" -ge 4 ] || { echo "$0: $n species: tavrin-sim needs 4 or more" >&2; exit 2; }
done
need_tools "$build/tavrin-quartets"
[ -z "$dir" ] || dir=$(realpath -m "$dir")
enter_work_dir "$dir" fast-exact

echo "default threads=$threads and mode=fast threads=$threads, one run each; seeds 1..$seeds;" \
  "work dir $work; load before: $(load)"
rows=() sets=0 exactDefault=0 exactFast=0 every=1
for n in "${small[@]}" - "${sizes[@]}"; do
  if [ "$n" = - ]; then every=0; continue; fi
  for shape in random balanced; do
    for seed in $(seq 1 "$seeds"); do
      set_dir=n$n-$shape-s$seed$([ "$every" = 0 ] || echo -every)
      mkdir -p "$set_dir"
      cd "$set_dir"
      if [ ! -f q.qrt ] || [ ! -f model.tre ]; then
        if [ "$every" = 1 ]; then
          timed sim "$build/tavrin-sim" species="$n" quartets=1 mode="$shape" seed="$seed" \
            qrtt=one.qrt otre=model.tre
          for ((i = 0; i < n; i++)); do printf '%d\t%d\n' "$i" "$i"; done >ids.map
          timed quartets "$build/tavrin-quartets" genes=model.tre usemap=ids.map qrtt=q.qrt \
            map=out.map
        else
          timed sim "$build/tavrin-sim" species="$n" quartets=$((100 * n)) wrong=0 \
            mode="$shape" seed="$seed" qrtt=q.qrt otre=model.tre
        fi
      fi
      m=$(wc -l <q.qrt)
      source=$([ "$every" = 1 ] && echo "every 4-set" || echo "100 per species")
      echo "n $n, $shape model tree, seed $seed: $m quartets, $source"
      timed default "$build/tavrin" qrtt=q.qrt otre=default.tre threads="$threads"
      wallDefault=$wall peakDefault=$peak
      timed fast "$build/tavrin" qrtt=q.qrt otre=fast.tre mode=fast threads="$threads"
      read -r rfDefault most < <(rf default.tre model.tre)
      read -r rfFast _ < <(rf fast.tre model.tre)
      shareDefault=$(share default.tre q.qrt)
      shareFast=$(share fast.tre q.qrt)
      echo "  default: $wallDefault s, $peakDefault KB, RF $rfDefault of $most, share $shareDefault%;" \
        "mode=fast: $wall s, $peak KB, RF $rfFast of $most, share $shareFast%"
      sets=$((sets + 1))
      [ "$rfDefault" != 0 ] || exactDefault=$((exactDefault + 1))
      [ "$rfFast" != 0 ] || exactFast=$((exactFast + 1))
      rows+=("| $n | $shape | $seed | $m | $source | $rfDefault | $rfFast | $most |\
 $([ "$rfDefault" = 0 ] && echo yes || echo no) | $([ "$rfFast" = 0 ] && echo yes || echo no) |\
 $shareDefault | $shareFast |\
 $wallDefault | $wall | $(megabytes "$peakDefault") | $(megabytes "$peak") |")
      cd "$work"
    done
  done
done
echo "load after: $(load)"
echo
echo "exact: default $exactDefault of $sets, fast $exactFast of $sets"
echo
echo "| n | model tree | seed | quartets | input | RF default | RF fast | RF max | default exact |\
 fast exact | default share (%) | fast share (%) | default wall (s) | fast wall (s) | default peak (MB) | fast peak (MB) |"
echo "|---:|---|---:|---:|---|---:|---:|---:|---|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
