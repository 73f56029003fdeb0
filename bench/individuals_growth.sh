#!/usr/bin/env bash
# Whole-process time and peak memory of tavrin genes= with several individuals
# per species: gene trees tavrin-sim draws under the coalescent over 200
# species (length=random, seed 1) with 1, 2, 5 and 10 individuals a species,
# read with the map tavrin-sim writes (individuals=).  The row of 5
# individuals is the one with a target: at most 30 s and 1 GB.
#   bench/individuals_growth.sh <build dir> [runs] [threads] [species] [genes]
# Each row is the median of `runs` runs (default 3), standard output to
# /dev/null; `threads` is passed as threads= (default: none, every core).
# Also the RF distance of the written tree to the model tree (rf.py).
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 5 ] || {
  echo "usage: $0 <build dir> [runs] [threads] [species] [genes]" >&2
  exit 2
}
build=$(realpath "$1")
runs=${2:-3}
threads=()
[ $# -ge 3 ] && [ "$3" != "-" ] && threads=("threads=$3")
species=${4:-200}
genes=${5:-1000}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "" individuals-growth

# The reader must take individuals= (a run that ignores the key would build
# a tree over the individuals instead).
"$build/tavrin-sim" species=8 genes=20 individuals=2 imap=probe.map gtre=probe.tre \
  otre=probe-model.tre seed=1 >/dev/null
"$build/tavrin" genes=probe.tre individuals=probe.map otre=probe-out.tre >/dev/null 2>&1 &&
  ! grep -q '_i' probe-out.tre || {
  echo "$0: $build/tavrin genes= builds no species tree from individuals= yet" >&2
  exit 2
}

echo "$species species, $genes gene trees, length=random seed=1;" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg), ${threads[*]:-every core: $(nproc)}"
echo
echo "| individuals a species | leaves a tree | tavrin-sim | tavrin genes= (median of $runs) | runs | peak memory | RF to the model |"
echo "|---:|---:|---:|---:|---|---:|---|"
for k in 1 2 5 10; do
  /usr/bin/time -f "%e" -o sim.txt "$build/tavrin-sim" species="$species" genes="$genes" \
    individuals="$k" imap=i.map gtre=g.tre otre=model.tre length=random seed=1 >/dev/null
  times=() peaks=()
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt "$build/tavrin" genes=g.tre individuals=i.map \
      otre=out.tre "${threads[@]}" >/dev/null
    read -r t m <time.txt
    times+=("$t")
    peaks+=("$m")
  done
  read -r _ rf _ most _ _ < <(python3 "$here/rf.py" out.tre model.tre)
  printf "| %s | %s | %s s | %s s | %s | %s MB | %s of %s |\n" "$k" "$((species * k))" \
    "$(cat sim.txt)" "$(echo "${times[*]}" | median)" "$(echo "${times[*]}" | sed 's/ /, /g')" \
    "$(($(echo "${peaks[*]}" | median) / 1024))" "$rf" "$most"
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
