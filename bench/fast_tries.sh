#!/usr/bin/env bash
# Best of many fast runs against one default run: for each species count n
# (TRIES_SPECIES, default "500 1000") and quartets per species (TRIES_PER,
# default "10 100"), tavrin-sim draws the quartets (10% wrong, a random model
# tree, seed 1) and keeps its model tree; then, alternated, R times each
# (TRIES_RUNS, default 3): the default run and `mode=fast tries=k` for each k
# of TRIES_COUNTS (default "1 4 16 64"), every run at threads=T (TRIES_THREADS,
# default 4).  Every run of one kind must write the same tree.  Prints each
# run's wall seconds (the shell's clock, to the millisecond) and peak resident
# set (/usr/bin/time's "%M"), then a Markdown table, a row per run and set:
# median wall times, the run's time over the default run's, the share of the
# quartets each tree satisfies (tavrin-score, in percent), minus the
# default's in points, beside the model tree's, and the Robinson-Foulds
# distance of each tree to the model tree (rf.py).  Inputs stay in the work
# dir and are reused.
#   bench/fast_tries.sh <build dir> [work dir]
#   TRIES_RUNS=1 TRIES_SPECIES=200 TRIES_COUNTS="1 4" bench/fast_tries.sh build
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"
. "$here/fast_common.sh"

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 <build dir> [work dir]" >&2; exit 2; }
build=$(realpath "$1")
dir=${2:-}
runs=${TRIES_RUNS:-3}
threads=${TRIES_THREADS:-4}
read -r -a sizes <<<"${TRIES_SPECIES:-500 1000}"
read -r -a pers <<<"${TRIES_PER:-10 100}"
read -r -a counts <<<"${TRIES_COUNTS:-1 4 16 64}"
[ ${#sizes[@]} -gt 0 ] && [ ${#pers[@]} -gt 0 ] && [ ${#counts[@]} -gt 0 ] || {
  echo "$0: empty TRIES_SPECIES, TRIES_PER or TRIES_COUNTS" >&2
  exit 2
}
whole_numbers "$runs" "$threads" "${sizes[@]}" "${pers[@]}" "${counts[@]}"
need_tools
[ -z "$dir" ] || dir=$(realpath -m "$dir")
enter_work_dir "$dir" fast-tries

echo "every run at threads=$threads; default and mode=fast tries=${counts[*]}; $runs runs each," \
  "alternated; work dir $work; load before: $(load)"
rows=()
for n in "${sizes[@]}"; do
  for per in "${pers[@]}"; do
    m=$((per * n))
    set_dir=n$n-q$per
    mkdir -p "$set_dir"
    cd "$set_dir"
    if [ ! -f q.qrt ] || [ ! -f model.tre ]; then
      timed sim "$build/tavrin-sim" species="$n" quartets="$m" wrong=0.1 seed=1 qrtt=q.qrt \
        otre=model.tre
      echo "n $n, m $m: tavrin-sim $wall s, $peak KB"
    else
      echo "n $n, m $m: the input of an earlier run"
    fi
    kinds=(default)
    for k in "${counts[@]}"; do kinds+=("t$k"); done
    declare -A walls=() peaks=()
    for ((r = 1; r <= runs; r++)); do
      for kind in "${kinds[@]}"; do
        if [ "$kind" = default ]; then
          args=(threads="$threads") label="default"
        else
          args=(mode=fast tries="${kind#t}" threads="$threads") label="mode=fast tries=${kind#t}"
        fi
        # The wall time to the millisecond from the shell's clock: /usr/bin/time
        # counts hundredths, too coarse for the fast runs here.
        started=$EPOCHREALTIME
        timed "$kind-$r" "$build/tavrin" qrtt=q.qrt otre="$kind-$r.tre" "${args[@]}"
        wall=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
        echo "  $label, run $r: $wall s, $peak KB"
        walls[$kind]+="$wall " peaks[$kind]+="$peak "
        cmp -s "$kind-$r.tre" "$kind-1.tre" || {
          echo "$0: $label wrote different trees on $set_dir" >&2
          exit 1
        }
      done
    done
    shareModel=$(share model.tre q.qrt)
    shareDefault=$(share default-1.tre q.qrt)
    # Unquoted: the lists end in a blank, which median would read as a value.
    defaultWall=$(echo ${walls[default]} | median)
    for kind in "${kinds[@]}"; do
      wall=$(echo ${walls[$kind]} | median)
      peak=$(megabytes "$(echo ${peaks[$kind]} | median)")
      shareKind=$(share "$kind-1.tre" q.qrt)
      read -r rfKind most < <(rf "$kind-1.tre" model.tre)
      if [ "$kind" = default ]; then
        label=default versus="1.000" points=-
      else
        label="tries=${kind#t}" versus=$(awk -v a="$wall" -v b="$defaultWall" 'BEGIN { printf "%.3f", a / b }')
        points=$(points "$shareKind" "$shareDefault")
      fi
      echo "  $label: $wall s ($versus of the default), share $shareKind%, RF $rfKind of $most"
      rows+=("| $n | $m | $label | $wall | $versus | $shareKind | $points | $shareModel |\
 $rfKind | $most | $peak |")
    done
    unset walls peaks
    cd "$work"
  done
done
echo "load after: $(load)"
echo
echo "Wall seconds are medians of $runs alternated runs, every run at threads=$threads; shares are" \
  "the percentage of the set's quartets satisfied (tavrin-score)."
echo
echo "| n | m | run | wall (s) | wall / default | share (%) | − default (points) | model share (%) |\
 RF to the model | RF max | peak (MB) |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
