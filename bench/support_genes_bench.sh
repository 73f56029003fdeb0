#!/usr/bin/env bash
# Whole-process time of the score and branch support against gene trees, on
# gene trees that tavrin-sim draws under the coalescent (length=random,
# seed 1):
#   200x1000     1,000 gene trees over 200 species
#   200x1000 mc  the same with missing=0.1 collapse=0.05
#   103x424      424 gene trees over 103 species
#   103x424 mc   the same with missing=0.1 collapse=0.05
#   103x424 cut  103x424 with 50 to 100 leaves left in each tree
#                (prune_genes.py, seed 1), as bench/genes_growth.sh has it
# tavrin-score scores the model tree against each set, the score alone and
# with support= and table=, with threads=1 and with the default threads,
# the four runs alternated in each round.  tavrin genes= runs on the 103x424
# sets without and with support= (and, when given, an earlier tavrin that
# neither scores its tree nor takes support=, to show what the score adds),
# with threads=1 and the default, alternated the same way; the tree files
# must agree.  Three rounds by default; prints each run, the medians of wall
# time and peak memory, their ratios, the load before and after each set,
# and each target: the support of 200x1000 within 30 s, of 103x424 within 2 s.
#   bench/support_genes_bench.sh <build dir> [tavrin before|-] [rounds] [dir]
# The gene trees are written to `dir` (a temporary directory by default,
# removed at the end) and kept there for later runs.
set -euo pipefail

usage() {
  echo "usage: $0 <build dir> [tavrin before|-] [rounds] [dir]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 4 ]; then usage; fi
build=$(realpath "$1")
before=
if [ $# -ge 2 ] && [ "$2" != - ]; then before=$(realpath "$2"); fi
rounds=${3:-3}
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-score" "$build/tavrin-sim" $before
enter_work_dir "${4:-}" support-genes-bench

sim() {  # species genes name [extra keys]: gene trees in g-name.tre, model in m-name.tre
  local species=$1 genes=$2 name=$3
  shift 3
  if [ ! -f g-$name.tre ] || [ ! -f m-$name.tre ]; then
    "$build/tavrin-sim" species="$species" genes="$genes" length=random seed=1 "$@" \
      gtre=g-$name.tre otre=m-$name.tre >/dev/null
  fi
}
sim 200 1000 200x1000
sim 200 1000 200x1000-mc missing=0.1 collapse=0.05
sim 103 424 103x424
sim 103 424 103x424-mc missing=0.1 collapse=0.05
if [ ! -f g-103x424-cut.tre ]; then
  python3 "$here/prune_genes.py" g-103x424.tre 50 100 1 >g-103x424-cut.tre
  cp m-103x424.tre m-103x424-cut.tre
fi

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# run NAME COMMAND...: one timed run, standard output to out-NAME.txt, its
# wall time and peak kept under NAME.
declare -A walls peaks
run() {
  local name=$1
  shift
  /usr/bin/time -o time.txt -f "%e %M" "$@" >"out-${name// /_}.txt"
  local wall peak
  read -r wall peak <time.txt
  printf '  %-22s %6s s wall, %7s KB peak\n' "$name" "$wall" "$peak"
  walls[$name]+="$wall "
  peaks[$name]+="$peak "
}
# shellcheck disable=SC2086
med() { median ${walls[$1]}; }
# shellcheck disable=SC2086
medpeak() { echo $(($(median ${peaks[$1]}) / 1024)); }
ratio() { awk -v a="$(med "$1")" -v b="$(med "$2")" 'BEGIN { printf "%.2f", a / b }'; }
runs() { echo "${walls[$1]}" | sed 's/ $//; s/ /, /g'; }

score_rows=()
for set in 200x1000 200x1000-mc 103x424 103x424-mc 103x424-cut; do
  case $set in 200x1000*) target=30 ;; *) target=2 ;; esac
  g=g-$set.tre m=m-$set.tre
  echo "tavrin-score on $set, load before: $(load)"
  "$build/tavrin-score" tree="$m" genes="$g" | sed -n 's/^quartets: /  quartets: /p'
  walls=()
  peaks=()
  for round in $(seq 1 "$rounds"); do
    echo " round $round"
    for threads in 1 all; do
      t=()
      [ $threads = 1 ] && t=(threads=1)
      run "score $threads" "$build/tavrin-score" tree="$m" genes="$g" "${t[@]}"
      run "support $threads" "$build/tavrin-score" tree="$m" genes="$g" support=s.tre \
        table=t.tsv "${t[@]}"
      # The score with support= prints what the score alone prints.
      cmp -s "out-score_$threads.txt" "out-support_$threads.txt" ||
        { echo "$0: tavrin-score prints otherwise with support=" >&2; exit 1; }
    done
  done
  echo " load after: $(load)"
  for threads in 1 all; do
    s="score $threads" p="support $threads"
    verdict=$(awk -v a="$(med "$p")" -v t=$target \
      'BEGIN { printf "%s", a <= t ? "met (" t " s)" : "missed (" t " s)" }')
    score_rows+=("| $set | $threads | $(runs "$s") | $(runs "$p") | $(med "$s") s | $(med "$p") s | $(ratio "$p" "$s") | $(medpeak "$s") / $(medpeak "$p") MB | $verdict |")
  done
done

run_rows=()
for set in 103x424 103x424-mc 103x424-cut; do
  g=g-$set.tre
  echo "tavrin genes= on $set, load before: $(load)"
  walls=()
  peaks=()
  for round in $(seq 1 "$rounds"); do
    echo " round $round"
    for threads in 1 all; do
      t=()
      [ $threads = 1 ] && t=(threads=1)
      if [ -n "$before" ]; then
        run "before $threads" "$before" genes="$g" otre=before.tre "${t[@]}"
      fi
      run "run $threads" "$build/tavrin" genes="$g" otre=run.tre "${t[@]}"
      run "run+support $threads" "$build/tavrin" genes="$g" otre=support-run.tre support=s.tre \
        table=t.tsv "${t[@]}"
      cmp -s run.tre support-run.tre || { echo "$0: the tree differs with support=" >&2; exit 1; }
      if [ -n "$before" ]; then
        cmp -s run.tre before.tre || { echo "$0: the tree differs from before's" >&2; exit 1; }
      fi
    done
  done
  echo " load after: $(load)"
  for threads in 1 all; do
    b="before $threads" r="run $threads" p="run+support $threads"
    if [ -n "$before" ]; then
      run_rows+=("| $set | $threads | $(runs "$b") | $(runs "$r") | $(runs "$p") | $(med "$b") / $(med "$r") / $(med "$p") s | $(ratio "$r" "$b") | $(ratio "$p" "$r") | $(medpeak "$b") / $(medpeak "$r") / $(medpeak "$p") MB |")
    else
      run_rows+=("| $set | $threads | | $(runs "$r") | $(runs "$p") | $(med "$r") / $(med "$p") s | | $(ratio "$p" "$r") | $(medpeak "$r") / $(medpeak "$p") MB |")
    fi
  done
done
rm -f time.txt out-*.txt s.tre t.tsv before.tre run.tre support-run.tre

echo
echo "tavrin-score tree=<model tree> genes=<gene trees> [support= table=], medians of $rounds:"
echo
echo "| gene trees | threads | score runs (s) | score+support runs (s) | score | score+support | ratio | peak | support target |"
echo "|---|---:|---|---|---:|---:|---:|---:|---|"
printf '%s\n' "${score_rows[@]}"
echo
echo "tavrin genes=<gene trees> [support= table=], medians of $rounds:"
echo
echo "| gene trees | threads | before runs (s) | run runs (s) | run+support runs (s) | medians | run / before | run+support / run | peaks |"
echo "|---|---:|---|---|---|---:|---:|---:|---:|"
printf '%s\n' "${run_rows[@]}"
