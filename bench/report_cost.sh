#!/usr/bin/env bash
# What report= costs a run: `tavrin genes=` and `tavrin-score genes=` on gene
# trees that tavrin-sim draws under the coalescent (length=random, seed 1;
# 1,000 species and 200 gene trees by default), each with support= and
# table= and the same with report= added, alternated round after round.
# Every run's other files and standard output (time stamps masked) must be
# those of the run without report=.  Prints each run's wall time and peak
# memory, the medians, their ratios (with report / without), and the
# report's size.
#   bench/report_cost.sh <build dir> [rounds] [species] [genes] [dir]
# Defaults: 3 rounds, 1000 species, 200 gene trees, a scratch directory.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 5 ] ||
  { echo "usage: $0 <build dir> [rounds] [species] [genes] [dir]" >&2; exit 2; }
build=$(realpath "$1")
rounds=${2:-3}
species=${3:-1000}
genes=${4:-200}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-score" "$build/tavrin-sim"
enter_work_dir "${5:-}" report-cost

if [ ! -f genes.tre ] || [ ! -f model.tre ]; then
  "$build/tavrin-sim" species="$species" genes="$genes" length=random seed=1 gtre=genes.tre \
    otre=model.tre >/dev/null
fi

declare -A walls peaks
# run NAME DIR COMMAND...: one timed run in DIR, standard output to out.txt
# there with the clock lines masked.
run() {
  local name=$1 dir=$2
  shift 2
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && /usr/bin/time -o ../time.txt -f "%e %M" "$@" >out.raw)
  sed 's/^\(Started\|Ended\) working at.*/<time>/' "$dir/out.raw" >"$dir/out.txt"
  rm "$dir/out.raw"
  local wall peak
  read -r wall peak <time.txt
  printf '  %-28s %7s s wall, %8s KB peak\n' "$name" "$wall" "$peak"
  walls[$name]+="$wall "
  peaks[$name]+="$peak "
}
# same DIR_A DIR_B: every file of A is in B, byte for byte.
same() {
  local file
  for file in "$1"/*; do
    cmp -s "$file" "$2/$(basename "$file")" ||
      { echo "$0: $(basename "$file") differs with report=" >&2; exit 1; }
  done
}

genes_run=("$build/tavrin" genes=../genes.tre otre=t.tre support=s.tre table=b.tsv)
score_run=("$build/tavrin-score" tree=../model.tre genes=../genes.tre support=s.tre table=b.tsv)
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  run "tavrin genes=" g-plain "${genes_run[@]}"
  run "tavrin genes= report=" g-report "${genes_run[@]}" report=r.html
  same g-plain g-report
  run "tavrin-score" s-plain "${score_run[@]}"
  run "tavrin-score report=" s-report "${score_run[@]}" report=r.html
  same s-plain s-report
done

# shellcheck disable=SC2086
med() { echo ${walls[$1]} | median; }
# shellcheck disable=SC2086
medpeak() { echo ${peaks[$1]} | median; }
echo
echo "$species species, $genes gene trees; medians of $rounds rounds"
for pair in "tavrin genes=" "tavrin-score"; do
  printf '  %-14s without %7s s %8s KB, with report= %7s s %8s KB: time x%s, peak x%s\n' \
    "$pair" "$(med "$pair")" "$(medpeak "$pair")" "$(med "$pair report=")" \
    "$(medpeak "$pair report=")" "$(ratio "$(med "$pair report=")" "$(med "$pair")")" \
    "$(ratio "$(medpeak "$pair report=")" "$(medpeak "$pair")")"
done
echo "  report of tavrin genes=: $(wc -c <g-report/r.html) bytes; of tavrin-score: $(wc -c <s-report/r.html) bytes"
