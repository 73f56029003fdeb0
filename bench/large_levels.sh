#!/usr/bin/env bash
# The default run's search on large levels: for each n, tavrin-sim draws 100n
# quartets (10% wrong, seed n) from a random and from a balanced model tree;
# on each input tavrin-dense-search (the search that builds the weighted
# matrix at every ratio, in order on one thread) runs once and tavrin runs at
# each thread count of LARGE_THREADS (default "1 4 8 15"), `pairs` rounds
# (default 1) with the counts in turn.  Every tree file and standard output
# must be the dense search's, time stamps aside; above LARGE_DENSE_UP_TO
# species (default: no limit) the dense search is skipped and the runs are
# compared with the first run at the first count.  Prints each run's wall
# seconds and peak resident set (/usr/bin/time -v), and per input a table of
# the median seconds, the speed-up against threads=1 and the peak MiB.
# Then, for each n, tavrin-sim draws coalescent gene trees (length=random,
# seed n; LARGE_GENES of them, default 300000 / n) and `tavrin genes=
# search=design` with support= and table= runs at each count of
# LARGE_GENE_THREADS (default "1 15"): tree, support tree, table and standard
# output must be those of the first count.  LARGE_GENE_THREADS=none skips it.
# Prints "same: N, different: M" over the compared runs, exit 1 on any
# difference.
#   bench/large_levels.sh <build dir> [--pairs P] [n ... (def: 3000 5000)]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

usage() {
  echo "usage: $0 <build dir> [--pairs P] [n ...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
pairs=1
if [ "${1:-}" = --pairs ]; then
  [ $# -ge 2 ] || usage
  pairs=$2
  shift 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(3000 5000)
read -r -a counts <<<"${LARGE_THREADS:-1 4 8 15}"
geneCounts=${LARGE_GENE_THREADS:-1 15}
[ "$geneCounts" = none ] && geneCounts=
denseUpTo=${LARGE_DENSE_UP_TO:-}
for value in "$pairs" "${sizes[@]}" "${counts[@]}" $geneCounts $denseUpTo ${LARGE_GENES:-}; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || usage
done
[ ${#counts[@]} -gt 0 ] || usage
need_executables "$build/tavrin" "$build/tavrin-sim" "$build/bench/tavrin-dense-search"
enter_work_dir "${LARGE_DIR:-}" large-levels

same=0 different=0

# mask <file>: standard output with its start and end time stamps as <time>.
mask() { sed -E 's/(Started|Ended) working at .*/\1 working at <time>/' "$1" >"$1.masked"; }

# timed <name> <program> <argument>...: runs the program, standard output to
# <name>.out (and masked to <name>.out.masked); prints its wall seconds and
# peak resident set in KB.
timed() {
  local name=$1
  shift
  /usr/bin/time -v -o "$name.time" "$@" >"$name.out"
  mask "$name.out"
  awk -F': ' '
    /Elapsed \(wall clock\) time/ {
      n = split($2, part, ":"); wall = 0
      for (i = 1; i <= n; i++) wall = wall * 60 + part[i]
    }
    /Maximum resident set size/ { peak = $2 }
    END { printf "%.2f %d", wall, peak }' "$name.time"
}

# compare <name> <first> <suffix>...: counts <name> as the same as <first> when
# each <name><suffix> equals <first><suffix>, else as different, saying which.
compare() {
  local name=$1 first=$2 suffix
  shift 2
  for suffix in "$@"; do
    if ! cmp -s "$name$suffix" "$first$suffix"; then
      echo "  DIFFERENT: $name$suffix from $first$suffix" >&2
      different=$((different + 1))
      return
    fi
  done
  same=$((same + 1))
}

mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

echo "large levels: threads ${counts[*]}, $pairs rounds; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
  m=$((100 * n))
  for mode in random balanced; do
    "$build/tavrin-sim" species="$n" quartets="$m" wrong=0.1 mode="$mode" seed="$n" qrtt=q.qrt \
      otre=model.tre >/dev/null
    printf 'n %d, m %d, %s tree (load %s)\n' "$n" "$m" "$mode" "$(cut -d' ' -f1-3 /proc/loadavg)"
    rm -f ./*.tre.run ./*.out ./*.masked
    declare -A walls=() peaks=()
    first=
    if [ -z "$denseUpTo" ] || [ "$n" -le "$denseUpTo" ]; then
      read -r wall peak <<<"$(timed dense "$build/bench/tavrin-dense-search" qrtt=q.qrt \
        otre=dense.tre.run)"
      walls[dense]=$wall peaks[dense]=$peak
      printf '  dense search: %s s, %s KB\n' "$wall" "$peak"
      first=dense
    fi
    for ((k = 1; k <= pairs; k++)); do
      for count in "${counts[@]}"; do
        name=t$count.$k
        read -r wall peak <<<"$(timed "$name" "$build/tavrin" qrtt=q.qrt otre="$name.tre.run" \
          threads="$count")"
        walls[$count]="${walls[$count]:-} $wall" peaks[$count]="${peaks[$count]:-} $peak"
        printf '  threads=%d round %d: %s s, %s KB\n' "$count" "$k" "$wall" "$peak"
        if [ -z "$first" ]; then first=$name; else compare "$name" "$first" .tre.run .out.masked; fi
      done
    done
    oneTime=
    [ -z "${walls[1]:-}" ] || oneTime=$(echo ${walls[1]} | median)
    printf '  %-8s %10s %9s %9s\n' threads "median s" speed-up "peak MiB"
    for count in ${walls[dense]:+dense} "${counts[@]}"; do
      time=$(echo ${walls[$count]} | median)
      peak=$(echo ${peaks[$count]} | median)
      printf '  %-8s %10s %9s %9s\n' "$count" "$time" "${oneTime:+$(ratio "$oneTime" "$time")x}" \
        "$(mib "$peak")"
    done
    unset walls peaks
  done

  [ -n "$geneCounts" ] || continue
  genes=${LARGE_GENES:-$((300000 / n))}
  [ "$genes" -ge 1 ] || genes=1
  "$build/tavrin-sim" species="$n" genes="$genes" length=random seed="$n" gtre=g.tre \
    otre=gmodel.tre >/dev/null
  printf 'n %d, %d coalescent gene trees, search=design (load %s)\n' "$n" "$genes" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  first=
  for count in $geneCounts; do
    name=g$count
    read -r wall peak <<<"$(timed "$name" "$build/tavrin" genes=g.tre search=design \
      otre="$name.tre.run" support="$name.support.run" table="$name.table.run" threads="$count")"
    printf '  threads=%d: %s s, %s MiB\n' "$count" "$wall" "$(mib "$peak")"
    if [ -z "$first" ]; then
      first=$name
    else
      compare "$name" "$first" .tre.run .support.run .table.run .out.masked
    fi
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "same: $same, different: $different"
[ "$different" -eq 0 ]
