#!/usr/bin/env bash
# Whole-process time of a tavrin run on a large generated quartet file, beside
# `wc -w` on the same file, alternated over several rounds.  The run includes
# the reconstruction over the file's 1,000 species (most of its time since
# the reconstruction was built); bench_read times the reader alone.
#   bench/read_vs_wc.sh [build dir] [quartets] [rounds]
set -euo pipefail
build=${1:-build}
count=${2:-10000000}
rounds=${3:-3}
file=/tmp/tavrin-bench-$count.qrt
if [ ! -f "$file" ]; then
  echo "generating $file"
  TAVRIN_BENCH_QUARTETS=$count "$build-bench/bench/bench_read" --benchmark_filter=BM_scanTokensOnly >/dev/null
fi
for round in $(seq "$rounds"); do
  /usr/bin/time -f "round $round tavrin: %e s wall, %M KB peak" "$build/tavrin" qrtt="$file" otre=/dev/null >/dev/null
  /usr/bin/time -f "round $round wc -w:  %e s wall, %M KB peak" wc -w "$file" >/dev/null
done
