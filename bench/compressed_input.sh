#!/usr/bin/env bash
# Compressed input read directly against the same file through a gzip -dc
# pipe, against the plain file and against the plain file through a pipe: `tavrin qrtt=` on a large tavrin-sim
# quartet file and `tavrin-quartets genes=` on a large file of coalescent gene
# trees, both gzipped (gzip -6).  The four forms run alternately, K rounds
# (default 3); every tree, map, quartet file and standard output (file names
# and time stamps aside) must match the first run's.  Prints each run's wall
# seconds, the medians and the ratios of the medians.
#   bench/compressed_input.sh <build dir> [rounds] [quartets] [species] [gene trees] [dir]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/script_common.sh"

[ $# -ge 1 ] || { echo "usage: $0 <build dir> [rounds] [quartets] [species] [gene trees] [dir]" >&2; exit 2; }
build=$(realpath "$1")
rounds=${2:-3}
quartets=${3:-10000000}
species=${4:-100}
genes=${5:-20000}
tavrin=$build/tavrin
sim=$build/tavrin-sim
tq=$build/tavrin-quartets
need_executables "$tavrin" "$sim" "$tq"
command -v gzip >/dev/null || { echo "$0: gzip is missing" >&2; exit 2; }
enter_work_dir "${6:-}" compressed-input

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -f q.qrt ] || "$sim" species="$species" quartets="$quartets" wrong=0.1 seed=1 qrtt=q.qrt \
  otre=model.tre >/dev/null
[ -f q.qrt.gz ] || gzip -6 -c q.qrt >q.qrt.gz
[ -f g.tre ] || "$sim" species=200 genes="$genes" length=random seed=1 gtre=g.tre \
  otre=gmodel.tre >/dev/null 2>&1
[ -f g.tre.gz ] || gzip -6 -c g.tre >g.tre.gz
printf 'quartet file: %s bytes, gzipped %s; gene tree file: %s bytes, gzipped %s\n' \
  "$(stat -c %s q.qrt)" "$(stat -c %s q.qrt.gz)" "$(stat -c %s g.tre)" "$(stat -c %s g.tre.gz)"

# What a run printed, without the lines that name its input or the time.
clean() { grep -v -e '^quartet file is' -e '^Started working at' -e '^Ended working at' "$1" || true; }

# wall <out> <command...>: runs the command with standard output to <out> and
# prints its wall seconds.
wall() {
  local out=$1
  shift
  /usr/bin/time -f %e -o time.txt "$@" >"$out"
  cat time.txt
}

# check <reference> <file>...: every file must match the reference.
check() {
  local ref=$1 f
  shift
  for f in "$@"; do cmp -s "$ref" "$f" || { echo "$0: $f differs from $ref" >&2; exit 1; }; done
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The forms, each run once a round: the gzipped file read directly, through a
# gzip -dc pipe, the plain file, and the plain file through a pipe (which, like
# the gzip -dc pipe, gives the quartet reader no file size to size its table
# from).
declare -a qd qp qf qc gd gp gf gc
for ((r = 0; r < rounds; r++)); do
  qd+=("$(wall qd.out "$tavrin" qrtt=q.qrt.gz otre=qd.tre)")
  qp+=("$(wall qp.out sh -c "gzip -dc q.qrt.gz | '$tavrin' qrtt=/dev/stdin otre=qp.tre")")
  qf+=("$(wall qf.out "$tavrin" qrtt=q.qrt otre=qf.tre)")
  qc+=("$(wall qc.out sh -c "cat q.qrt | '$tavrin' qrtt=/dev/stdin otre=qc.tre")")
  check qf.tre qd.tre qp.tre qc.tre
  for f in qd qp qf qc; do clean $f.out >$f.clean; done
  check qf.clean qd.clean qp.clean qc.clean
  gd+=("$(wall gd.out "$tq" genes=g.tre.gz qrtt=gd.qrt map=gd.map sample=1)")
  gp+=("$(wall gp.out sh -c "gzip -dc g.tre.gz | '$tq' genes=/dev/stdin qrtt=gp.qrt map=gp.map sample=1")")
  gf+=("$(wall gf.out "$tq" genes=g.tre qrtt=gf.qrt map=gf.map sample=1)")
  gc+=("$(wall gc.out sh -c "cat g.tre | '$tq' genes=/dev/stdin qrtt=gc.qrt map=gc.map sample=1")")
  check gf.qrt gd.qrt gp.qrt gc.qrt
  check gf.map gd.map gp.map gc.map
  check gf.out gd.out gp.out gc.out
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# row <what> <direct> <pipe> <plain> <plain pipe>: the runs of each form (in
# round order), the medians and the direct form's median over the others'.
row() {
  local what=$1
  local -n d=$2 p=$3 f=$4 c=$5
  local md mp mf mc
  md=$(median "${d[@]}")
  mp=$(median "${p[@]}")
  mf=$(median "${f[@]}")
  mc=$(median "${c[@]}")
  printf '| %s | %s | %s | %s | %s | %s / %s / %s / %s | %.2f | %.2f |\n' "$what" "${d[*]}" \
    "${p[*]}" "${f[*]}" "${c[*]}" "$md" "$mp" "$mf" "$mc" "$(echo "$md / $mp" | bc -l)" \
    "$(echo "$md / $mf" | bc -l)"
}
echo "| run | .gz directly | gzip -dc pipe | plain file | cat plain pipe | medians | direct / gzip -dc pipe | direct / plain |"
echo "|---|---|---|---|---|---|---:|---:|"
row "tavrin qrtt=" qd qp qf qc
row "tavrin-quartets genes= sample=1" gd gp gf gc
