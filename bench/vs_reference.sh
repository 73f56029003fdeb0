#!/usr/bin/env bash
# tavrin against the same program built with the straightforward cut forms
# (the tavrin-reference target, or a build with -DTAVRIN_REFERENCE_ENGINE=ON),
# on model input: for each size n, tavrin-sim draws m quartets (default 100n)
# from a random model tree, 10% of them with a wrong topology.  The two
# programs run alternately on the same file, `pairs` times each (default 3),
# reference first.  Every run's tree file and standard output must be
# identical to the first run's, time stamps aside.  Prints each run's wall
# seconds, then the medians and the ratio of the medians, reference / tavrin.
#   bench/vs_reference.sh <tavrin> <reference> <tavrin-sim> [--pairs K] [--per Q] n ...
#   bench/vs_reference.sh <tavrin> - <tavrin-sim> n ...    tavrin alone
set -euo pipefail

usage() {
  echo "usage: $0 <tavrin> <reference | -> <tavrin-sim> [--pairs K] [--per Q] n ..." >&2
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
while [ $# -gt 0 ]; do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --per) per=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
for value in "$pairs" "$per" "$@"; do [[ $value =~ ^[1-9][0-9]*$ ]] || usage; done
for program in "$engine" "$sim"; do
  [ -x "$program" ] || { echo "$0: $program is not an executable" >&2; exit 2; }
done
[ "$reference" = - ] || [ -x "$reference" ] || { echo "$0: $reference is not an executable" >&2; exit 2; }

work=$(mktemp -d /tmp/tavrin-vs-reference-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One run: its wall seconds on standard output; its tree and standard output
# (time stamps masked) kept under the run's name.
run() {
  local program=$1 name=$2 start end
  start=$(date +%s.%N)
  "$program" qrtt=q.qrt otre="$name.tre" >"$name.out"
  end=$(date +%s.%N)
  sed -E 's/(Started|Ended) working at .*/\1 working at <time>/' "$name.out" >"$name.masked"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

# The first run is what every other must give.
same() {
  cmp -s "$1.tre" first.tre && cmp -s "$1.masked" first.masked || {
    echo "$0: $1 differs from the first run (tree file or standard output)" >&2
    exit 1
  }
}

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "$@"; do
  m=$((per * n))
  "$sim" species="$n" quartets="$m" wrong=0.1 seed="$n" qrtt=q.qrt otre=model.tre >/dev/null
  engineTimes=() referenceTimes=()
  for ((k = 1; k <= pairs; k++)); do
    if [ "$reference" != - ]; then
      referenceTimes+=("$(run "$reference" "reference$k")")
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
