#!/usr/bin/env bash
# Kills whole runs at random moments and checks what they leave.  Four runs:
# `tavrin qrtt=` on 2,000 species and 200,000 quartets at threads=1 and at
# the default thread count, `tavrin genes=` on 1,000 gene trees over 200 taxa
# with map=, support= and table=, and `tavrin-sim` writing a model tree, a
# model tree with lengths, 1,000,000 quartets and 10,000 gene trees (some
# 80 MB).  Each run is made once uninterrupted first: its outputs are the
# complete new files and its wall time T the length the moments are drawn
# over.  Then each kill starts the run with every output file either absent or
# holding an earlier content (drawn at random), sends SIGTERM or SIGKILL
# (drawn) at a moment of one of three kinds (drawn): after a delay drawn
# uniformly from [0, T] (three kills in five), after one drawn from
# [0.97 T, 1.03 T] (one in five), or at the files (one in five): once the
# run's temporary files are there, after a further 0 to 1,023 turns of an
# empty loop (about 0 to 3 ms), or, for the runs with four outputs (half of
# these), at once when the first of the four has been renamed, so that the
# signal comes among the renames.  Then it checks: every output file is the earlier one (absent if it was absent) or the
# complete new one, byte for byte, never anything else; a SIGTERM leaves no
# `*.tmp??????` file; the run ended by the signal or had finished (exit 0).
# SIGKILL's leftovers are counted, then removed.  Prints one line per run and
# signal (kills; of them drawn in [0, T], near T, at the files and among
# the renames; ended by the signal, finished first; files that were the earlier one, the new one,
# neither; temporary files left) as a Markdown table, and exits with 1 on any
# partial file, SIGTERM leftover or other exit.  kills.log in the directory
# has one line per kill: run, signal, moment, delay, exit status, files.
#   bench/kill_runs.sh <build dir> [kills per run: "q1 qdefault genes sim"] [dir]
#   bench/kill_runs.sh build "30 50 60 70"
# KILL_SEED (default 1) seeds the draws.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 1 ] || { echo "usage: $0 <build dir> [kills per run] [dir]" >&2; exit 2; }
build=$(realpath "$1")
read -r -a perRun <<<"${2:-30 50 60 70}"
[ ${#perRun[@]} = 4 ] || { echo "$0: give four kill counts" >&2; exit 2; }
for value in "${perRun[@]}"; do
  [[ $value =~ ^[0-9]+$ ]] || { echo "$0: $value is not a whole number" >&2; exit 2; }
done
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "${3:-}" kill-runs
RANDOM=${KILL_SEED:-1}
shopt -s nullglob

"$build/tavrin-sim" species=2000 quartets=200000 wrong=0.1 seed=1 qrtt=in.qrt \
  otre=in-model.tre >/dev/null
"$build/tavrin-sim" species=200 genes=1000 length=random missing=0.1 seed=2 gtre=genes.tre \
  otre=genes-model.tre >/dev/null

names=("tavrin qrtt= threads=1" "tavrin qrtt=" "tavrin genes=" "tavrin-sim")
outputs=("out.tre" "out.tre" "out.tre out.map out.sup out.tab" "out.tre out.len out.qrt out.gtre")
# run_command <run index>: runs it in the current directory, outputs beside it.
run_command() {
  case $1 in
    0) exec "$build/tavrin" qrtt=../in.qrt otre=out.tre threads=1 ;;
    1) exec "$build/tavrin" qrtt=../in.qrt otre=out.tre ;;
    2) exec "$build/tavrin" genes=../genes.tre otre=out.tre map=out.map support=out.sup \
         table=out.tab ;;
    3) exec "$build/tavrin-sim" species=200 genes=10000 length=random quartets=1000000 \
         wrong=0.1 seed=3 qrtt=out.qrt gtre=out.gtre otre=out.tre olen=out.len ;;
  esac
}

# start <run index>: starts the run in run/ in the background; its pid in $pid.
start() {
  (cd run && run_command "$1" >/dev/null 2>&1) &
  pid=$!
}

now() { date +%s%N; }
# draw: a uniform number in [0, 1) from two draws of $RANDOM.
draw() { awk -v r=$((RANDOM * 32768 + RANDOM)) 'BEGIN { printf "%.9f", r / 1073741824 }'; }
leftovers() {
  local temps=(run/*.tmp??????)
  echo ${#temps[@]}
}
# at_the_files: waits until the run's temporary files are there or it has
# ended, then turns an empty loop 0 to 1,023 times.
at_the_files() {
  local temps=() spin
  while temps=(run/*.tmp??????); [ ${#temps[@]} = 0 ] && kill -0 $pid 2>/dev/null; do :; done
  for ((spin = RANDOM % 1024; spin > 0; spin--)); do :; done
}
# among_renames: waits until all four temporary files are there, then until
# one of them has been renamed (or the run has ended).
among_renames() {
  local temps=()
  while temps=(run/*.tmp??????); [ ${#temps[@]} -lt 4 ] && kill -0 $pid 2>/dev/null; do :; done
  while temps=(run/*.tmp??????); [ ${#temps[@]} = 4 ] && kill -0 $pid 2>/dev/null; do :; done
}

declare -A kills moments byIt finished earlierKept newComplete partial left
failed=0
mkdir -p ref earlier
: >kills.log
for i in 0 1 2 3; do
  [ "${perRun[$i]}" = 0 ] && continue
  rm -rf run ref/$i && mkdir run ref/$i
  t0=$(now)
  start $i
  wait $pid || { echo "$0: ${names[$i]} failed uninterrupted" >&2; exit 1; }
  t=$(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  echo "${names[$i]}: uninterrupted in $t s" >&2
  for f in ${outputs[$i]}; do
    mv "run/$f" "ref/$i/$f"
    printf 'an earlier %s of %s\n' "$f" "${names[$i]}" >"earlier/$i.$f"
  done
  for ((k = 0; k < ${perRun[$i]}; k++)); do
    rm -rf run && mkdir run
    declare -A had=()
    for f in ${outputs[$i]}; do
      had[$f]=$((RANDOM % 2))
      [ "${had[$f]}" = 1 ] && cp "earlier/$i.$f" "run/$f"
    done
    sig=TERM
    [ $((RANDOM % 2)) = 1 ] && sig=KILL
    u=$(draw)
    kind=$((RANDOM % 5))
    case $kind in
      0) moment=end delay=$(awk -v t="$t" -v u="$u" 'BEGIN { printf "%.6f", t * (0.97 + 0.06 * u) }') ;;
      1) moment=files delay=-
         [ $i -ge 2 ] && [ $((RANDOM % 2)) = 1 ] && moment=renames ;;
      *) moment=uniform delay=$(awk -v t="$t" -v u="$u" 'BEGIN { printf "%.6f", t * u }') ;;
    esac
    start $i
    case $moment in
      files) at_the_files ;;
      renames) among_renames ;;
      *) sleep "$delay" ;;
    esac
    kill -s $sig $pid 2>/dev/null || true
    status=0
    { wait $pid; } 2>/dev/null || status=$?
    key="${names[$i]}|SIG$sig"
    kills[$key]=$((${kills[$key]:-0} + 1))
    moments[$key|$moment]=$((${moments[$key|$moment]:-0} + 1))
    line="${names[$i]}	SIG$sig	$moment	$delay	$status"
    if [ $status = 0 ]; then
      finished[$key]=$((${finished[$key]:-0} + 1))
    elif { [ $sig = TERM ] && [ $status = 143 ]; } || { [ $sig = KILL ] && [ $status = 137 ]; }; then
      byIt[$key]=$((${byIt[$key]:-0} + 1))
    else
      echo "${names[$i]}: SIG$sig after $delay s: exit status $status" >&2
      failed=1
    fi
    for f in ${outputs[$i]}; do
      verdict=partial
      if [ ! -e "run/$f" ]; then
        [ "${had[$f]}" = 0 ] && verdict=earlier
      elif [ "${had[$f]}" = 1 ] && cmp -s "run/$f" "earlier/$i.$f"; then
        verdict=earlier
      elif cmp -s "run/$f" "ref/$i/$f"; then
        verdict=new
      fi
      line+="	$f:$verdict"
      case $verdict in
        earlier) earlierKept[$key]=$((${earlierKept[$key]:-0} + 1)) ;;
        new) newComplete[$key]=$((${newComplete[$key]:-0} + 1)) ;;
        partial)
          partial[$key]=$((${partial[$key]:-0} + 1))
          echo "${names[$i]}: SIG$sig after $delay s: $f is partial" >&2
          failed=1 ;;
      esac
    done
    n=$(leftovers)
    left[$key]=$((${left[$key]:-0} + n))
    echo "$line	left:$n" >>kills.log
    if [ "$n" != 0 ] && [ $sig = TERM ]; then
      echo "${names[$i]}: SIGTERM after $delay s left $n temporary files" >&2
      failed=1
    fi
    unset had
  done
done
rm -rf run

echo "| run | signal | kills | in [0, T] | near T | at the files | among the renames | ended by it | finished first | files earlier | files new | partial | temporary files left |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
total=0
for i in 0 1 2 3; do
  for sig in SIGTERM SIGKILL; do
    key="${names[$i]}|$sig"
    [ -n "${kills[$key]:-}" ] || continue
    total=$((total + ${kills[$key]}))
    echo "| \`${names[$i]}\` | $sig | ${kills[$key]} | ${moments[$key|uniform]:-0} |" \
      "${moments[$key|end]:-0} | ${moments[$key|files]:-0} | ${moments[$key|renames]:-0} |" \
      "${byIt[$key]:-0} | ${finished[$key]:-0} |" \
      "${earlierKept[$key]:-0} | ${newComplete[$key]:-0} | ${partial[$key]:-0} | ${left[$key]:-0} |"
  done
done
echo "kills: $total"
exit $failed
