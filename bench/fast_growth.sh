#!/usr/bin/env bash
# The fast mode as the species grow: for each n (FAST_SPECIES, default
# "10000 30000 100000"), tavrin-sim draws 100n quartets (10% wrong, seed 1)
# from a random model tree, once: the inputs stay in the work dir (default
# /tmp/tavrin-fast-growth, kept) and a later run reuses them, since 10^7
# quartets take a while to draw.  Then one `mode=fast threads=T` run each (T
# from FAST_THREADS, default 15), and with --default the default run at
# threads=T too on every set of at most 10,000 species, for comparison.
# Prints each run's wall seconds and peak resident set (/usr/bin/time -f
# "%e %M"), then a Markdown table: wall time, peak memory, the share of the
# quartets the tree satisfies beside the model tree's (tavrin-score, in
# percent), and the tree's Robinson-Foulds distance to the model tree
# (fast_rf.py, which takes linear time; rf.py's figure).
#   bench/fast_growth.sh <build dir> [--default] [work dir]
#   FAST_SPECIES="1000 3000" FAST_THREADS=4 bench/fast_growth.sh build --default
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"
. "$here/fast_common.sh"

usage() {
  echo "usage: $0 <build dir> [--default] [work dir]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
withDefault=0 dir=
while [ $# -gt 0 ]; do
  case $1 in
    --default) withDefault=1 ;;
    -*) usage ;;
    *) [ -z "$dir" ] || usage; dir=$1 ;;
  esac
  shift
done
threads=${FAST_THREADS:-15}
read -r -a sizes <<<"${FAST_SPECIES:-10000 30000 100000}"
[ ${#sizes[@]} -gt 0 ] || usage
whole_numbers "$threads" "${sizes[@]}"
need_tools
enter_work_dir "$(realpath -m "${dir:-/tmp/tavrin-fast-growth}")" fast-growth
export FAST_RF=hashed

echo "mode=fast threads=$threads$([ "$withDefault" = 0 ] || echo ", the default run at threads=$threads up to 10,000 species");" \
  "work dir $work; load before: $(load)"
rows=()
for n in "${sizes[@]}"; do
  m=$((100 * n))
  if [ ! -f "q$n.qrt" ] || [ ! -f "model$n.tre" ]; then
    timed "sim$n" "$build/tavrin-sim" species="$n" quartets="$m" wrong=0.1 mode=random seed=1 \
      qrtt="q$n.qrt" otre="model$n.tre"
    echo "n $n, m $m: tavrin-sim $wall s, $peak KB"
  else
    echo "n $n, m $m: the input of an earlier run"
  fi
  shareModel=$(share "model$n.tre" "q$n.qrt")
  kinds=(fast)
  [ "$withDefault" = 0 ] || [ "$n" -gt 10000 ] || kinds+=(default)
  for kind in "${kinds[@]}"; do
    if [ "$kind" = fast ]; then
      args=(mode=fast threads="$threads") label="mode=fast threads=$threads"
    else
      args=(threads="$threads") label="default threads=$threads"
    fi
    timed "$kind$n" "$build/tavrin" qrtt="q$n.qrt" otre="$kind$n.tre" "${args[@]}"
    shareTree=$(share "$kind$n.tre" "q$n.qrt")
    read -r rfTree most < <(rf "$kind$n.tre" "model$n.tre")
    echo "  $label: $wall s, $peak KB; share $shareTree% (model $shareModel%), RF $rfTree of $most"
    rows+=("| $n | $m | $label | $wall | $(megabytes "$peak") | $shareTree | $shareModel |\
 $(points "$shareTree" "$shareModel") | $rfTree | $most |")
  done
done
echo "load after: $(load)"
echo
echo "One run each; wall seconds and peak memory from /usr/bin/time; shares are the percentage of the" \
  "set's quartets satisfied (tavrin-score)."
echo
echo "| n | m | run | wall (s) | peak (MB) | tree's share (%) | model's share (%) | tree − model (points) | RF to the model | RF max |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
