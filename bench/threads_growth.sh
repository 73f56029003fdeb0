#!/usr/bin/env bash
# tavrin at threads=1 beside a higher thread count as the species grow: for
# each n, tavrin-sim draws 100n quartets (10% wrong, seed n) from a random and
# from a balanced model tree, and the two counts run alternately on each
# input, threads=1 first, `pairs` times (default 3).  Every run's tree file
# and standard output must be those of the first run, time stamps aside.
# Prints each run's wall seconds and peak resident set (from /usr/bin/time
# -v), the medians, and the ratios: threads=1 / threads=K for the time,
# threads=K / threads=1 for the memory.  Then tavrin-ahead-counts runs once
# on each input at threads=K and its table of guesses is printed.
#   bench/threads_growth.sh <build dir> [--pairs P] [threads (def: nproc)] [n ... (def: 1000 2000 4000)]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

usage() {
  echo "usage: $0 <build dir> [--pairs P] [threads] [n ...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
pairs=3
if [ "${1:-}" = --pairs ]; then
  [ $# -ge 2 ] || usage
  pairs=$2
  shift 2
fi
threads=${1:-$(nproc)}
[ $# -eq 0 ] || shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2000 4000)
for value in "$pairs" "$threads" "${sizes[@]}"; do [[ $value =~ ^[1-9][0-9]*$ ]] || usage; done
need_executables "$build/tavrin" "$build/tavrin-sim" "$build/bench/tavrin-ahead-counts"
enter_work_dir "" threads-growth

# run <name> <count>: one run of tavrin at threads=<count>; prints its wall
# seconds and peak resident set in KB; keeps its tree and masked standard
# output under <name>.
run() {
  local name=$1 count=$2
  /usr/bin/time -v -o "$name.time" "$build/tavrin" qrtt=q.qrt otre="$name.tre" \
    threads="$count" >"$name.out"
  sed -E 's/(Started|Ended) working at .*/\1 working at <time>/' "$name.out" >"$name.masked"
  awk -F': ' '
    /Elapsed \(wall clock\) time/ {
      n = split($2, part, ":"); wall = 0
      for (i = 1; i <= n; i++) wall = wall * 60 + part[i]
    }
    /Maximum resident set size/ { peak = $2 }
    END { printf "%.2f %d", wall, peak }' "$name.time"
}


echo "threads=1 against threads=$threads, $pairs pairs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
  m=$((100 * n))
  for mode in random balanced; do
    "$build/tavrin-sim" species="$n" quartets="$m" wrong=0.1 mode="$mode" seed="$n" qrtt=q.qrt \
      otre=model.tre >/dev/null
    oneWall=() onePeak=() manyWall=() manyPeak=()
    for ((k = 1; k <= pairs; k++)); do
      read -r wall peak <<<"$(run "one$k" 1)"
      oneWall+=("$wall") onePeak+=("$peak")
      [ -e first.tre ] || { cp "one$k.tre" first.tre; cp "one$k.masked" first.masked; }
      same "one$k"
      read -r wall peak <<<"$(run "many$k" "$threads")"
      manyWall+=("$wall") manyPeak+=("$peak")
      same "many$k"
    done
    oneTime=$(echo "${oneWall[*]}" | median)
    manyTime=$(echo "${manyWall[*]}" | median)
    oneMemory=$(echo "${onePeak[*]}" | median)
    manyMemory=$(echo "${manyPeak[*]}" | median)
    printf 'n %d, m %d, %s tree\n' "$n" "$m" "$mode"
    printf '  threads=1: %s s, %s KB\n' "${oneWall[*]}" "${onePeak[*]}"
    printf '  threads=%d: %s s, %s KB\n' "$threads" "${manyWall[*]}" "${manyPeak[*]}"
    printf '  medians: wall %s / %s s, threads=1 / threads=%d %sx; peak %s / %s KB, threads=%d / threads=1 %sx\n' \
      "$oneTime" "$manyTime" "$threads" "$(ratio "$oneTime" "$manyTime")" "$oneMemory" \
      "$manyMemory" "$threads" "$(ratio "$manyMemory" "$oneMemory")"
    "$build/bench/tavrin-ahead-counts" qrtt=q.qrt otre=counts.tre threads="$threads" \
      >counts.out 2>counts.err
    cmp -s counts.tre first.tre || { echo "$0: tavrin-ahead-counts wrote another tree" >&2; exit 1; }
    sed 's/^/  /' counts.err
    rm -f first.tre first.masked
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
