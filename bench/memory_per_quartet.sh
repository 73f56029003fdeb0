#!/usr/bin/env bash
# Peak memory of whole tavrin runs per quartet, from /usr/bin/time -v: model
# input from tavrin-sim over `species` species (default 1000), 10% wrong, at
# a tenth of `quartets` and at `quartets` (default 10,000,000).  Prints each
# run's wall time and peak resident set, the dense matrices of the first
# level (two int count matrices and the int64 weights, n^2 * 16 bytes), the
# bytes per quartet beyond those matrices at the larger size, and the bytes
# each further quartet adds between the two sizes.
#   bench/memory_per_quartet.sh <tavrin> <tavrin-sim> [quartets] [species]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <tavrin> <tavrin-sim> [quartets] [species]" >&2; exit 2; }
tavrin=$(realpath "$1")
sim=$(realpath "$2")
quartets=${3:-10000000}
species=${4:-1000}
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }

work=$(mktemp -d /tmp/tavrin-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Peak resident set in bytes of one run on `count` quartets, after its wall time.
peak() {
  local count=$1
  "$sim" species="$species" quartets="$count" wrong=0.1 seed=1 qrtt=q.qrt otre=m.tre \
    >/dev/null 2>sim.err || { cat sim.err >&2; exit 1; }
  /usr/bin/time -v -o time.txt "$tavrin" qrtt=q.qrt otre=out.tre >/dev/null
  local wall kb
  wall=$(sed -n 's/^.*Elapsed (wall clock) time.*): //p' time.txt)
  kb=$(awk -F: '/Maximum resident set size/ { print $2 + 0 }' time.txt)
  echo "$count quartets: wall $wall, peak $kb KB" >&2
  echo $((kb * 1024))
}

small=$(peak $((quartets / 10)))
large=$(peak "$quartets")
matrices=$((species * species * 16))
awk -v s="$small" -v l="$large" -v m="$matrices" -v q="$quartets" 'BEGIN {
  printf "first level matrices: %.1f MB\n", m / 1048576
  printf "beyond them at %d quartets: %.1f bytes per quartet\n", q, (l - m) / q
  printf "each further quartet: %.1f bytes\n", (l - s) / (q - q / 10)
}'
