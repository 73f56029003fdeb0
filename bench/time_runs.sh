#!/usr/bin/env bash
# Wall time and peak memory of whole tavrin runs on model input: at each size
# n, 20n and 200n quartets drawn from a random model tree by tavrin-sim (seed
# n), 10% of them given a wrong topology.  Prints one row per run: n, m, the
# wall seconds of tavrin-sim, then of tavrin, and tavrin's peak resident set
# in MB.
#   bench/time_runs.sh <tavrin> <tavrin-sim> [--quick | n ...]
# --quick runs n = 100 and 200 only; without sizes it runs 100, 200, 500, 1000.
set -euo pipefail

usage() {
  echo "usage: $0 <tavrin binary> <tavrin-sim binary> [--quick | n ...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
tavrin=$(realpath "$1")
sim=$(realpath "$2")
shift 2
[ -x "$tavrin" ] || { echo "$0: $tavrin is not an executable" >&2; exit 2; }
[ -x "$sim" ] || { echo "$0: $sim is not an executable" >&2; exit 2; }
sizes=(100 200 500 1000)
if [ $# -eq 1 ] && [ "$1" = --quick ]; then
  sizes=(100 200)
elif [ $# -gt 0 ]; then
  sizes=("$@")
  for n in "${sizes[@]}"; do [[ $n =~ ^[0-9]+$ ]] || usage; done
fi

gnuTime=/usr/bin/time
if [ ! -x "$gnuTime" ]; then
  echo "/usr/bin/time is missing: wall times come from bash's time, without peak memory"
  gnuTime=
fi

work=$(mktemp -d /tmp/tavrin-time-runs-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Seconds from GNU time's "h:mm:ss" or "m:ss.ss".
seconds() {
  awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"
}

printf '%6s %8s %9s %9s %9s\n' n m "sim s" "wall s" "peak MB"
for n in "${sizes[@]}"; do
  for per in 20 200; do
    m=$((per * n))
    TIMEFORMAT=%R
    simWall=$({ time "$sim" species="$n" quartets="$m" wrong=0.1 seed="$n" qrtt=q.qrt \
      otre=model.tre >/dev/null; } 2>&1)
    status=0
    if [ -n "$gnuTime" ]; then
      "$gnuTime" -v -o time.txt "$tavrin" qrtt=q.qrt otre=out.tre >/dev/null || status=$?
      wall=$(seconds "$(sed -n 's/^.*Elapsed (wall clock) time.*): //p' time.txt)")
      peak=$(awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)
    else
      wall=$({ time "$tavrin" qrtt=q.qrt otre=out.tre >/dev/null 2>&1; } 2>&1) || status=$?
      peak=-
    fi
    note=
    [ "$status" -eq 0 ] || note="  (exit $status)"
    printf '%6d %8d %9s %9s %9s%s\n' "$n" "$m" "$simWall" "$wall" "$peak" "$note"
  done
done
