#!/usr/bin/env bash
# What search= costs on large gene-tree sets: whole-process wall time and
# peak resident set (/usr/bin/time -f "%e %M") of tavrin genes= with
# search=design, local and deep, run side by side (one round runs the three
# in turn, one process at a time), on tavrin-sim sets of 1,000 gene trees
# (length=random, seed 1) over 200, 500 and 1,000 species on every core (no
# threads= key), and over 200 species with threads=1.
#   bench/search_cost.sh <build dir> [rounds] [deep on 1000: yes|no] [dir]
# Prints each run, the medians of <rounds> (default 3), the ratios
# local/design and deep/design of the medians, and the targets.  Then
# threads=1, 4 and 15 against the every-core tree for local and deep on the
# 200-species set and on the three hard sets: the tree files must be the same
# byte for byte.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 4 ] || {
  echo "usage: $0 <build dir> [rounds] [yes|no] [dir]" >&2
  exit 2
}
build=$(realpath "$1")
rounds=${2:-3}
deep1000=${3:-yes}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "${4:-}" search-cost

echo "$(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
for s in 200 500 1000; do
  [ -f "g$s.tre" ] || /usr/bin/time -f "tavrin-sim $s x 1000: %e s, %M KB" "$build/tavrin-sim" \
    species="$s" genes=1000 gtre="g$s.tre" otre="m$s.tre" length=random seed=1 >/dev/null
done

# timed <label> <tavrin keys>...: one run, its "wall KB" appended to
# times-<label>, the search lines of its output kept in <label>.out.
timed() {
  local label=$1
  shift
  /usr/bin/time -o time.txt -f "%e %M" "$build/tavrin" "$@" >run.out
  cat time.txt >>"times-$label"
  grep '^search' run.out >"$label.out" || true
}

rows=("200 all" "500 all" "1000 all" "200 1")
rm -f times-*
for r in $(seq 1 "$rounds"); do
  for row in "${rows[@]}"; do
    read -r s t <<<"$row"
    keys=()
    [ "$t" = all ] || keys=(threads="$t")
    for stage in design local deep; do
      [ "$stage" = deep ] && [ "$s" = 1000 ] && [ "$deep1000" != yes ] && continue
      timed "$s-$t-$stage" genes="g$s.tre" otre="t-$s-$t-$stage.tre" search="$stage" "${keys[@]}"
      echo "round $r, $s x 1000, threads $t, $stage: $(tail -n 1 "times-$s-$t-$stage")"
    done
  done
done

med_time() { awk '{ print $1 }' "times-$1" | median; }
med_peak() { awk '{ print $2 }' "times-$1" | median; }
echo
echo "| species x gene trees | threads | design | local | deep | local / design | deep / design | peak design / local / deep | moves local; deep |"
echo "|---|---|---:|---:|---:|---:|---:|---|---|"
for row in "${rows[@]}"; do
  read -r s t <<<"$row"
  d=$(med_time "$s-$t-design")
  l=$(med_time "$s-$t-local")
  pd=$(($(med_peak "$s-$t-design") / 1024))
  pl=$(($(med_peak "$s-$t-local") / 1024))
  ml=$(sed -n 's/^search local: .*moves \([0-9]*\).*/\1/p' "$s-$t-local.out")
  if [ -f "times-$s-$t-deep" ]; then
    p=$(med_time "$s-$t-deep")
    pp="$(($(med_peak "$s-$t-deep") / 1024)) MB"
    rp=$(ratio "$p" "$d")
    mp=$(sed -n 's/^search deep: .*moves \([0-9]*\).*/\1/p' "$s-$t-deep.out")
    p="$p s"
  else
    p="not run" pp="-" rp="-" mp="-"
  fi
  printf "| %s x 1000 | %s | %s s | %s s | %s | %s | %s | %s MB / %s MB / %s | %s; %s |\n" "$s" "$t" \
    "$d" "$l" "$p" "$(ratio "$l" "$d")" "$rp" "$pd" "$pl" "$pp" "$ml" "$mp"
done
echo
echo "Targets: local / design at most 1.5 on 1000 x 1000: $(ratio "$(med_time 1000-all-local)" "$(med_time 1000-all-design)");" \
  "deep / design at most 10 on 200 x 1000: $(ratio "$(med_time 200-all-deep)" "$(med_time 200-all-design)");" \
  "deep at most 60 s on 500 x 1000 on every core: $(med_time 500-all-deep) s"

# The same tree on every thread count.
echo
same=0 different=0
check_threads() {  # <genes file> <name>
  local stage t
  for stage in local deep; do
    "$build/tavrin" genes="$1" otre="same-$2-$stage-all.tre" search="$stage" >/dev/null
    for t in 1 4 15; do
      "$build/tavrin" genes="$1" otre="same-$2-$stage-$t.tre" search="$stage" threads="$t" >/dev/null
      if cmp -s "same-$2-$stage-all.tre" "same-$2-$stage-$t.tre"; then
        same=$((same + 1))
      else
        different=$((different + 1))
        echo "$2 search=$stage threads=$t: the tree differs from every core's"
      fi
    done
  done
}
check_threads g200.tre 200x1000
for set in s30-g10 s80-g25 s40-g100; do check_threads "$here/hard-sets/$set/genes.tre" "$set"; done
echo "threads=1, 4, 15 against every core, search=local and deep, 4 sets: same: $same, different: $different"
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
