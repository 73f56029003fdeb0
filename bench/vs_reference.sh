#!/usr/bin/env bash
# tavrin against the same program built with the straightforward cut forms
# (the tavrin-reference target, or a build with -DTAVRIN_REFERENCE_ENGINE=ON),
# on model input: for each size n, tavrin-sim draws m quartets (default 100n)
# from a random model tree, 10% of them with a wrong topology.  The two
# programs run alternately on the same file, `pairs` times each (default 3),
# reference first.  Every run's tree file and standard output must be
# identical to the first run's, time stamps aside.  Prints each run's wall
# seconds, then the medians and the ratio of the medians, reference / tavrin.
# With --threads "K1 K2 ...", each pair runs the reference once and tavrin
# once at each count (threads=K1, threads=K2, ..., in that order after the
# reference), and the script prints each count's runs, median and ratio
# reference / tavrin, and where 1 is among the counts, tavrin threads=1 / that
# count.  The reference searches in order on one thread whatever it is given.
# With --reference-threads K the reference runs with threads=K, which makes
# the script time two tavrin builds against each other (an earlier build in
# the reference's place) at a thread count of their own.
#   bench/vs_reference.sh <tavrin> <reference> <tavrin-sim> [--pairs K] [--per Q]
#                         [--threads "K1 K2 ..."] [--reference-threads K] n ...
#   bench/vs_reference.sh <tavrin> - <tavrin-sim> n ...    tavrin alone
set -euo pipefail
. "$(dirname "$(realpath "$0")")/script_common.sh"

usage() {
  echo "usage: $0 <tavrin> <reference | -> <tavrin-sim> [--pairs K] [--per Q]" \
    "[--threads \"K1 K2 ...\"] [--reference-threads K] n ..." >&2
  exit 2
}
[ $# -ge 4 ] || usage
engine=$(realpath "$1")
reference=$2
[ "$reference" = - ] || reference=$(realpath "$reference")
sim=$(realpath "$3")
shift 3
pairs=3
per=100
threads=
referenceThreads=
while [ $# -gt 0 ]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --per) per=$2; shift 2 ;;
    --threads) threads=$2; shift 2; [ -n "$threads" ] || usage ;;
    --reference-threads) referenceThreads=$2; shift 2; [ -n "$referenceThreads" ] || usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
for value in "$pairs" "$per" $threads $referenceThreads "$@"; do [[ $value =~ ^[1-9][0-9]*$ ]] || usage; done
for program in "$engine" "$sim"; do
  [ -x "$program" ] || { echo "$0: $program is not an executable" >&2; exit 2; }
done
[ "$reference" = - ] || [ -x "$reference" ] || { echo "$0: $reference is not an executable" >&2; exit 2; }

work=$(mktemp -d /tmp/tavrin-vs-reference-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One run, with any further arguments given after the name: its wall seconds
# on standard output; its tree and standard output (time stamps masked) kept
# under the run's name.
run() {
  local program=$1 name=$2 start end
  shift 2
  start=$(date +%s.%N)
  "$program" qrtt=q.qrt otre="$name.tre" "$@" >"$name.out"
  end=$(date +%s.%N)
  sed -E 's/(Started|Ended) working at .*/\1 working at <time>/' "$name.out" >"$name.masked"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

# The pairs of one size with --threads: the reference, then tavrin at each
# count in the order given, `pairs` times; then a line per count.
run_counts() {
  local n=$1 m=$2 k count name seconds referenceMedian=
  local referenceTimes=()
  declare -A countTimes=()
  for ((k = 1; k <= pairs; k++)); do
    if [ "$reference" != - ]; then
      referenceTimes+=("$(run "$reference" "reference$k" ${referenceThreads:+threads=$referenceThreads})")
      [ -e first.tre ] || { cp "reference$k.tre" first.tre; cp "reference$k.masked" first.masked; }
      same "reference$k"
    fi
    for count in $threads; do
      name="threads${count}_$k"
      seconds=$(run "$engine" "$name" threads="$count")
      countTimes[$count]="${countTimes[$count]:+${countTimes[$count]} }$seconds"
      [ -e first.tre ] || { cp "$name.tre" first.tre; cp "$name.masked" first.masked; }
      same "$name"
    done
  done
  if [ "$reference" = - ]; then
    printf 'n %d, m %d\n' "$n" "$m"
  else
    referenceMedian=$(echo "${referenceTimes[*]}" | median)
    printf 'n %d, m %d: reference %s s (median %s)\n' "$n" "$m" "${referenceTimes[*]}" \
      "$referenceMedian"
  fi
  local oneMedian=
  [ -z "${countTimes[1]:-}" ] || oneMedian=$(echo "${countTimes[1]}" | median)
  for count in $threads; do
    local countMedian line
    countMedian=$(echo "${countTimes[$count]}" | median)
    line="  tavrin threads=$count: ${countTimes[$count]} s (median $countMedian)"
    [ -z "$referenceMedian" ] ||
      line+="; reference / tavrin $(ratio "$referenceMedian" "$countMedian")x"
    [ -z "$oneMedian" ] || [ "$count" = 1 ] ||
      line+="; threads=1 / threads=$count $(ratio "$oneMedian" "$countMedian")x"
    echo "$line"
  done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "$@"; do
  m=$((per * n))
  "$sim" species="$n" quartets="$m" wrong=0.1 seed="$n" qrtt=q.qrt otre=model.tre >/dev/null
  if [ -n "$threads" ]; then
    run_counts "$n" "$m"
    rm -f first.tre first.masked
    continue
  fi
  engineTimes=() referenceTimes=()
  for ((k = 1; k <= pairs; k++)); do
    if [ "$reference" != - ]; then
      referenceTimes+=("$(run "$reference" "reference$k" ${referenceThreads:+threads=$referenceThreads})")
      [ -e first.tre ] || { cp "reference$k.tre" first.tre; cp "reference$k.masked" first.masked; }
      same "reference$k"
    fi
    engineTimes+=("$(run "$engine" "engine$k")")
    [ -e first.tre ] || { cp "engine$k.tre" first.tre; cp "engine$k.masked" first.masked; }
    same "engine$k"
  done
  engineMedian=$(echo "${engineTimes[*]}" | median)
  if [ "$reference" = - ]; then
    printf 'n %d, m %d: tavrin %s s (median %s)\n' "$n" "$m" "${engineTimes[*]}" "$engineMedian"
  else
    referenceMedian=$(echo "${referenceTimes[*]}" | median)
    printf 'n %d, m %d: reference %s s, tavrin %s s; medians %s / %s = %.2fx\n' "$n" "$m" \
      "${referenceTimes[*]}" "${engineTimes[*]}" "$referenceMedian" "$engineMedian" \
      "$(awk -v r="$referenceMedian" -v e="$engineMedian" 'BEGIN { print r / e }')"
  fi
  rm -f first.tre first.masked
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
