#!/usr/bin/env bash
# How long headless Chromium takes to show a report of 1,000 species: the
# gene trees from tavrin-sim (length=random, seed 1), `tavrin genes= report=`
# on them, then the report loaded in a fresh browser, round after round
# (tests/browser/check_pages.py --time-load).  Per round: the milliseconds
# from the start of the navigation to the end of the load event and to the
# first frame drawn after it, measured in the page, and the whole browser
# process's wall time (start, load, frame, close).  The drawing alone
# (tavrin-draw on the run's support tree and table, both layouts) and an
# empty page are loaded the same way beside it, alternated, for what the
# drawing and the browser cost by themselves.
# The pages are then checked as the tests check theirs (check_pages.py
# --page).  Target: the report drawn within 2 s.
#   bench/report_render.sh <build dir> [rounds] [species] [genes] [dir]
# Defaults: 5 rounds, 1000 species, 200 gene trees, a scratch directory.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 5 ] ||
  { echo "usage: $0 <build dir> [rounds] [species] [genes] [dir]" >&2; exit 2; }
build=$(realpath "$1")
rounds=${2:-5}
species=${3:-1000}
genes=${4:-200}
here=$(dirname "$(realpath "$0")")
checker=$here/../tests/browser/browser_checks.sh
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "${5:-}" report-render

if [ ! -f genes.tre ]; then
  "$build/tavrin-sim" species="$species" genes="$genes" length=random seed=1 gtre=genes.tre \
    otre=model.tre >/dev/null
fi
/usr/bin/time -f "tavrin genes= support= table= report=: %e s wall, %M KB peak" "$build/tavrin" \
  genes=genes.tre otre=out.tre support=support.tre table=support.tsv report=report.html >/dev/null
echo "report.html: $(wc -c <report.html) bytes, $species species, $genes gene trees"
pages="report.html"
# The drawing alone, both layouts, wrapped in a minimal page by the checker.
if [ -x "$build/tavrin-draw" ]; then
  for layout in rectangular circular; do
    "$build/tavrin-draw" tree=support.tre table=support.tsv layout=$layout out=$layout.svg >/dev/null
    echo "$layout.svg: $(wc -c <$layout.svg) bytes"
    pages="$pages $layout.svg"
  done
fi
printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>empty</title></head><body></body></html>\n' \
  >empty.html
pages="$pages empty.html"

for page in $pages; do : >"$page.rows"; done
for round in $(seq 1 "$rounds"); do
  for page in $pages; do
    sh "$checker" --time-load "$page" --rounds 1 --work "scratch-$round" |
      awk 'NR > 1 && !/^scratch/' >>"$page.rows"
  done
done
if grep -q FAIL ./*.rows; then
  grep FAIL ./*.rows
  exit 1
fi

# The same checks as the tests' on the pages timed: no overlap, nothing
# outside, no console error.
check=(--page report.html --tree out.tre)
for page in $pages; do
  case $page in *.svg) check+=(--page "$page" --tree support.tre) ;; esac
done
sh "$checker" "${check[@]}" --work scratch-check | grep -v '^scratch'

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "page	rounds (load end ms / first frame ms / process s)	median first frame ms	median process s"
for page in $pages; do
  runs=$(awk '{ printf "%s%s/%s/%s", (NR > 1 ? ", " : ""), $2, $3, $4 }' "$page.rows")
  frame=$(awk '{ print $3 }' "$page.rows" | median)
  whole=$(awk '{ print $4 }' "$page.rows" | median)
  echo "$page	$runs	$frame	$whole"
done
frame=$(awk '{ print $3 }' report.html.rows | median)
awk -v f="$frame" 'BEGIN { printf "target: the report'"'"'s first frame within 2000 ms: %s (%.0f ms)\n", (f <= 2000 ? "met" : "MISSED"), f }'
