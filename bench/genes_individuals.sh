#!/usr/bin/env bash
# What several individuals per species cost tavrin genes=: whole-process time
# and peak memory over 200 species and 1,000 gene trees with 1, 2, 5 and 10
# individuals a species, read with individuals=.  Three kinds of sets:
# tavrin-sim's coalescent with length=random (an individual's lineages mostly
# meet within its species, so most species fold into one leaf of a tree),
# with length=0.1 (short branches: many species fall apart in every tree),
# and the length=0.1 set with the leaf labels shuffled within each tree (no
# species left in one piece: the counts' hardest case).  The row of 5
# individuals has the target: at most 30 s and 1 GB on every core.
#   bench/genes_individuals.sh <build dir> [runs] [threads]
# Each cell is the median of `runs` runs (default 1); `threads` is passed as
# threads= (default: none, every core).  Standard output goes to /dev/null.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 3 ] || {
  echo "usage: $0 <build dir> [runs] [threads]" >&2
  exit 2
}
build=$(realpath "$1")
runs=${2:-1}
threads=()
[ $# -ge 3 ] && threads=("threads=$3")
here=$(dirname "$(realpath "$0")")
source "$here/script_common.sh"
need_executables "$build/tavrin" "$build/tavrin-sim"
enter_work_dir "" genes-individuals

# Shuffles the leaf labels of every tree of $1 among themselves into $2.
shuffle_labels() {
  python3 - "$1" "$2" <<'PY'
import random, re, sys
random.seed(5)
label = re.compile(r"s\d+_i\d+")
with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
    for line in source:
        labels = label.findall(line)
        random.shuffle(labels)
        it = iter(labels)
        out.write(label.sub(lambda m: next(it), line))
PY
}

# "<seconds> <peak MB>" of tavrin genes=$1 individuals=$2, medians of $runs.
run() {
  local times=() peaks=()
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt "$build/tavrin" genes="$1" individuals="$2" \
      otre=out.tre "${threads[@]}" >/dev/null
    read -r t m <time.txt
    times+=("$t")
    peaks+=("$m")
  done
  echo "$(echo "${times[*]}" | median) $(($(echo "${peaks[*]}" | median) / 1024))"
}

echo "200 species, 1000 gene trees, seed=1; load before: $(cut -d' ' -f1-3 /proc/loadavg)," \
  "${threads[*]:-every core: $(nproc)}"
echo
echo "| individuals a species | length=random | length=0.1 | length=0.1, labels shuffled |"
echo "|---:|---:|---:|---:|"
for k in 1 2 5 10; do
  row="| $k |"
  for kind in random short shuffled; do
    length=$kind
    [ "$kind" = random ] || length=0.1
    "$build/tavrin-sim" species=200 genes=1000 individuals="$k" imap=i.map gtre=g.tre \
      otre=model.tre length="$length" seed=1 >/dev/null
    [ "$kind" = shuffled ] && shuffle_labels g.tre g-shuffled.tre && mv g-shuffled.tre g.tre
    read -r t m < <(run g.tre i.map)
    row="$row $t s, $m MB |"
  done
  echo "$row"
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
