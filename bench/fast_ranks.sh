#!/usr/bin/env bash
# The fast mode over MPI ranks beside one process, on one quartet file:
# alternated pairs of `tavrin qrtt= mode=fast threads=<T>` and `mpirun -n <R>
# --bind-to none tavrin qrtt= mode=fast threads=<T/R>`, each timed whole
# (/usr/bin/time: wall seconds, and the one process's peak resident set);
# each rank's peak comes from the run's own line.  Every tree of the ranks is
# compared (cmp) with the one process's; the script ends with exit code 1 when
# one differs.  Prints a line a run, then a Markdown table of the medians: the
# time ratio (ranks over one process) and each rank's largest peak as a share
# of the one process's.
#
#   bench/fast_ranks.sh <build dir> <quartet file> [pairs (3)] [ranks (4)] [threads (12)]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 2 ] && [ $# -le 5 ] || {
  echo "usage: $0 <build dir> <quartet file> [pairs] [ranks] [threads]" >&2
  exit 2
}
build=$(realpath "$1")
input=$(realpath "$2")
pairs=${3:-3}
ranks=${4:-4}
threads=${5:-12}
need_executables "$build/tavrin"
command -v mpirun >/dev/null || { echo "$0: no mpirun (Debian: openmpi-bin)" >&2; exit 2; }
[ $((threads % ranks)) -eq 0 ] || { echo "$0: $threads threads do not divide by $ranks" >&2; exit 2; }
per=$((threads / ranks))
enter_work_dir "" fast-ranks
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "input $input; one process x $threads threads against $ranks ranks x $per threads"
one_times=() rank_times=() one_peaks=() rank_peaks=()
for pair in $(seq 1 "$pairs"); do
  /usr/bin/time -f "%e %M" -o one.time "$build/tavrin" qrtt="$input" mode=fast otre=one.tre \
    threads="$threads" >one.out 2>one.err
  read -r seconds kib <one.time
  one_times+=("$seconds") one_peaks+=("$kib")
  echo "pair $pair: one process $seconds s, peak $((kib / 1024)) MiB (load $(load))"
  /usr/bin/time -f "%e" -o ranks.time mpirun -n "$ranks" --bind-to none "$build/tavrin" \
    qrtt="$input" mode=fast otre=ranks.tre threads="$per" >ranks.out 2>ranks.err
  seconds=$(cat ranks.time)
  cmp -s one.tre ranks.tre || { echo "$0: the ranks' tree differs from the one process's" >&2; exit 1; }
  peaks=$(sed -n 's/.*peak memory of each rank (MiB)://p' ranks.out)
  largest=$(echo $peaks | tr ' ' '\n' | sort -g | tail -1)
  rank_times+=("$seconds") rank_peaks+=("$largest")
  echo "pair $pair: $ranks ranks $seconds s, peaks (MiB)$peaks, same tree (load $(load))"
done
one=$(echo "${one_times[*]}" | median)
theirs=$(echo "${rank_times[*]}" | median)
one_peak=$(( $(echo "${one_peaks[*]}" | median) / 1024 ))
rank_peak=$(echo "${rank_peaks[*]}" | median)
echo
echo "| run | wall s (median of $pairs) | peak MiB | ratio to one process |"
echo "|---|---:|---:|---:|"
echo "| 1 process x $threads threads | $one | $one_peak | |"
echo "| $ranks ranks x $per threads | $theirs | $rank_peak (largest rank) | time $(ratio "$theirs" "$one"), peak $(ratio "$rank_peak" "$one_peak") |"
