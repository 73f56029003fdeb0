#!/usr/bin/env bash
# A model of the fast mode over R ranks on a cluster, from two outputs of
# bench/fast_ranks: one run on one rank (its compute: the shared and whole
# levels' seconds, the reading and the first level's conversion) and one run
# on several ranks at the split depth R ranks would take (its exchanges: the
# calls and bytes of each kind, the same on every rank count at that depth).
#
#   bench/rank_model.sh <one-rank output> <counts output> <R> [latency s (10e-6)] [bytes/s (1.25e9)]
#
# The time is
#   read + convert + compute / R
#   + gathers * (ceil(log2 R) * latency) + (R - 1) / R * gathered bytes / bandwidth
#   + (moves + sums) * ceil(log2 R) * latency
#   + exchanges * ceil(log2 R) * latency + exchanged bytes / bandwidth
#   + first level's bytes / bandwidth
# where compute is the one rank's shared and whole levels (the row split and
# the whole levels taken as dividing perfectly), a gather and an all-reduce
# take ceil(log2 R) rounds of the latency (recursive doubling), the gathered
# bytes cross each link once, and rank 0 sends the first level's quartets
# over its one link.  Prints each term and the sum.
set -euo pipefail
[ $# -ge 3 ] && [ $# -le 5 ] || {
  echo "usage: $0 <one-rank output> <counts output> <R> [latency] [bandwidth]" >&2
  exit 2
}
awk -v R="$3" -v alpha="${4:-10e-6}" -v beta="${5:-1.25e9}" '
  FNR == 1 { file++ }
  file == 1 && /^read / {
    gsub(/[,:]/, " ")
    for (i = 1; i <= NF; i++) {
      if ($i == "read") read = $(i + 1)
      if ($i == "sent") convert = $(i + 1)
      if ($i == "shared" && $(i + 1) == "levels") shared = $(i + 2)
      if ($i == "whole" && $(i + 1) == "levels") whole = $(i + 2)
    }
  }
  file == 2 && /calls/ {
    if ($1 == "combine") { moves = $3 }
    if ($1 == "sum") { sums = $4 }
    if ($1 == "gather") { gathers = $3; gathered = $5 }
    if ($1 == "exchange") { exchanges = $3; exchanged = $5 }
    if ($1 == "point") { firstBytes = $6 }
  }
  END {
    rounds = 0
    for (p = 1; p < R; p *= 2) rounds++
    compute = (shared + whole) / R
    gatherLatency = gathers * rounds * alpha
    gatherBytes = (R - 1) / R * gathered / beta
    small = (moves + sums) * rounds * alpha
    exchange = exchanges * rounds * alpha + exchanged / beta
    first = firstBytes / beta
    total = read + convert + compute + gatherLatency + gatherBytes + small + exchange + first
    printf "R %d, latency %g s, %g bytes/s\n", R, alpha, beta
    printf "read %.2f + convert %.2f + compute %.2f + gathers %.2f (latency) + %.2f (bytes)", read, convert, compute, gatherLatency, gatherBytes
    printf " + moves and sums %.2f + exchanges %.2f + first level %.2f = %.2f s\n", small, exchange, first, total
  }' "$1" "$2"
