#!/usr/bin/env bash
# The fast mode's tree must not depend on the thread count: on a few sets
# that tavrin-sim writes (for each n of FAST_SPECIES, default "200 1000", a
# random and a balanced model tree, 100n quartets, 10% wrong), `mode=fast`
# runs at each count of FAST_THREAD_COUNTS (default "1 2 4 8 15") with each
# seed of FAST_SEEDS (default "1 2"), and every tree is compared (cmp) with
# the one the first count wrote with that seed.  Prints each run's wall
# seconds and peak resident set (/usr/bin/time -f "%e %M"), then
# "same: N, different: M" over the runs beside the first count, and a
# Markdown table; exits with 1 when any tree differs.  Whether the seeds'
# trees differ from each other is shown too, for information.
#   bench/fast_same_threads.sh <build dir> [work dir]
#   FAST_SPECIES=100 FAST_THREAD_COUNTS="1 4" bench/fast_same_threads.sh build
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"
. "$here/fast_common.sh"

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 <build dir> [work dir]" >&2; exit 2; }
build=$(realpath "$1")
read -r -a sizes <<<"${FAST_SPECIES:-200 1000}"
read -r -a counts <<<"${FAST_THREAD_COUNTS:-1 2 4 8 15}"
read -r -a seeds <<<"${FAST_SEEDS:-1 2}"
[ ${#sizes[@]} -gt 0 ] && [ ${#counts[@]} -gt 0 ] && [ ${#seeds[@]} -gt 0 ] || {
  echo "$0: FAST_SPECIES, FAST_THREAD_COUNTS and FAST_SEEDS may not be empty" >&2
  exit 2
}
whole_numbers "${sizes[@]}" "${counts[@]}"
for seed in "${seeds[@]}"; do
  [[ $seed =~ ^[0-9]+$ ]] || { echo "$0: seed $seed is not an unsigned whole number" >&2; exit 2; }
done
need_executables "$build/tavrin" "$build/tavrin-sim"
dir=${2:-}
[ -z "$dir" ] || dir=$(realpath -m "$dir")
enter_work_dir "$dir" fast-same-threads

echo "mode=fast at threads ${counts[*]}, seeds ${seeds[*]}; work dir $work; load before: $(load)"
rows=() same=0 different=0 set=0
for n in "${sizes[@]}"; do
  for shape in random balanced; do
    set=$((set + 1))
    set_dir=n$n-$shape
    mkdir -p "$set_dir"
    cd "$set_dir"
    if [ ! -f q.qrt ] || [ ! -f model.tre ]; then
      timed sim "$build/tavrin-sim" species="$n" quartets=$((100 * n)) wrong=0.1 mode="$shape" \
        seed="$set" qrtt=q.qrt otre=model.tre
    fi
    echo "n $n, m $((100 * n)), $shape model tree (tavrin-sim seed $set)"
    for seed in "${seeds[@]}"; do
      for count in "${counts[@]}"; do
        name=s$seed-t$count
        timed "$name" "$build/tavrin" qrtt=q.qrt otre="$name.tre" mode=fast threads="$count" \
          seed="$seed"
        first=s$seed-t${counts[0]}.tre
        if [ "$count" = "${counts[0]}" ]; then
          verdict=first
          other=$([ "$seed" = "${seeds[0]}" ] && echo - ||
            { cmp -s "$name.tre" "s${seeds[0]}-t${counts[0]}.tre" && echo same || echo differs; })
        elif cmp -s "$name.tre" "$first"; then
          verdict=same same=$((same + 1))
        else
          verdict=DIFFERENT different=$((different + 1))
        fi
        echo "  seed $seed, threads=$count: $wall s, $peak KB, tree $verdict"
        rows+=("| $n | $shape | $seed | $count | $wall | $(megabytes "$peak") | $verdict |\
 $([ "$count" = "${counts[0]}" ] && echo "$other" || echo) |")
      done
    done
    cd "$work"
  done
done
echo "load after: $(load)"
echo
echo "same: $same, different: $different"
echo
echo "| n | model tree | seed | threads | wall (s) | peak (MB) | tree beside threads=${counts[0]} | beside seed ${seeds[0]} |"
echo "|---:|---|---:|---:|---:|---:|---|---|"
printf '%s\n' "${rows[@]}"
[ "$different" = 0 ]
