#!/usr/bin/env bash
# Counts past 2^31: streams of quartet tokens far longer than an int counts,
# generated on the fly and piped into `tavrin qrtt=/dev/stdin`, never written
# to disk.  Three streams:
#   mixed   `lines` (default 366,666,667) copies of a line of six tokens, five
#           distinct quartets on five species, 1,2|3,4 twice: 2,200,000,002
#           tokens, records of 733,333,334 and 366,666,667 copies;
#   intmax  2,147,483,647 copies of 1,2|3,4: the most a level with int counts
#           holds, whose 64-bit weights the ratio search would wrap;
#   full    4,300,000,000 copies of 1,2|3,4: past 2^32, so the reader fills
#           one record and starts a second.
# For each it checks every "Read N quartets" line (one per million tokens, in
# order), the reader's count line and the driver's count line against the
# number sent, and the tree: every species once; for the mixed stream it is
# compared with the run on one line of the stream (the same quartets in the
# same proportions; the cut engine sees other weights, so a difference is
# reported, not failed), for the single-quartet streams it must split 1,2
# from 3,4, the only tree a usable cut of that level gives.  With
# tavrin-score, the mixed stream is also scored against the tree it gave:
# every count must be the count on one line times `lines`.  Prints wall time
# and tokens per second for each run.  `streams` picks some of mixed, intmax,
# full (default all three); INTMAX_TOKENS and FULL_TOKENS set other lengths
# of the single-quartet streams, to try the script on short ones.
#   bench/count_stream.sh <tavrin> [tavrin-score] [streams] [lines]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <tavrin> [tavrin-score] [streams] [lines]" >&2; exit 2; }
tavrin=$(realpath "$1")
score=${2:+$(realpath "$2")}
streams=${3:-"mixed intmax full"}
lines=${4:-366666667}

work=$(mktemp -d /tmp/tavrin-counts-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

mixedLine="1,2|3,4 1,2|3,5 1,2|4,5 1,3|4,5 2,3|4,5 1,2|3,4"
one=$(printf '1,2|3,4 %.0s' {1..64})
one=${one% }

# The generators run in subshells of their own, where `yes` ending on a
# closed pipe is no failure.
# The mixed stream: `lines` copies of its line.
mixedStream() {
  set +o pipefail
  yes "$mixedLine" | head -n "$lines"
}

# `copies` tokens of 1,2|3,4, 64 to a line.
single() {
  set +o pipefail
  local copies=$1
  yes "$one" | head -n $((copies / 64))
  if ((copies % 64 > 0)); then yes "1,2|3,4" | head -n $((copies % 64)); fi
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Checks the progress lines and both count lines of `out` against `tokens`
# tokens over species up to `maxEle`.
checkCounts() {
  local out=$1 tokens=$2 maxEle=$3
  local expected=$((tokens / 1000000))
  awk -v want="$expected" '
    /^Read [0-9]+ quartets$/ { k++; if ($2 != k * 1000000) { print "line " NR ": " $0; bad = 1; exit } }
    END { if (!bad && k != want) { print k " progress lines, not " want; bad = 1 } exit bad }' \
    "$out" || fail "$out: the progress lines"
  grep -qx "Number of quartets is $tokens, max element $maxEle" "$out" ||
    fail "$out: no line 'Number of quartets is $tokens, max element $maxEle'"
  grep -qx "Number of quartets read: $tokens, max ele $maxEle" "$out" ||
    fail "$out: no line 'Number of quartets read: $tokens, max ele $maxEle'"
  echo "  $expected progress lines, the last 'Read $((expected * 1000000)) quartets'"
  echo "  $(grep '^Number of quartets is' "$out")"
  echo "  $(grep '^Number of quartets read' "$out")"
}

# Every species of 1..maxEle once in the tree file.
checkTree() {
  local tree=$1 maxEle=$2
  [ -s "$tree" ] || fail "$tree: no tree written"
  local leaves
  leaves=$(tr -c '0-9' '\n' < "$tree" | grep -v '^$' | sort -n | tr '\n' ' ')
  [ "$leaves" = "$(seq -s ' ' 1 "$maxEle") " ] || fail "$tree: leaves $leaves"
  tail -c 2 "$tree" | grep -q ';' || fail "$tree: no ';' at the end"
}

# Runs tavrin on the stream `name` (the generator given after it), timed.
run() {
  local name=$1 tokens=$2
  shift 2
  echo "load before: $(cut -d' ' -f1 /proc/loadavg)"
  local start end
  start=$(date +%s.%N)
  "$@" | "$tavrin" qrtt=/dev/stdin otre="$name.tre" > "$name.out"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$tokens" -v name="$name" \
    'BEGIN { printf "%s: %s tokens in %.1f s, %.1f million tokens/s\n", name, n, e - s, n / (e - s) / 1e6 }'
}

for stream in $streams; do
  case $stream in
    mixed)
      tokens=$((6 * lines))
      run mixed "$tokens" mixedStream
      checkCounts mixed.out "$tokens" 5
      checkTree mixed.tre 5
      echo "$mixedLine" > small.qrt
      "$tavrin" qrtt=small.qrt otre=small.tre > /dev/null
      if cmp -s mixed.tre small.tre; then
        echo "  tree $(cat mixed.tre), as on one line of the stream"
      else
        echo "  tree $(cat mixed.tre); one line of the stream gives $(cat small.tre)"
      fi
      if [ -n "$score" ]; then
        "$score" tree=mixed.tre qrtt=small.qrt > small.score
        start=$(date +%s.%N)
        mixedStream | "$score" tree=mixed.tre qrtt=/dev/stdin > mixed.score
        end=$(date +%s.%N)
        awk -v s="$start" -v e="$end" -v n="$tokens" \
          'BEGIN { printf "tavrin-score: %s tokens in %.1f s, %.1f million tokens/s\n", n, e - s, n / (e - s) / 1e6 }'
        for key in quartets satisfied contradicted unresolved "missing species" "repeated species"; do
          small=$(awk -F': ' -v k="$key" '$1 == k { print $2 }' small.score)
          big=$(awk -F': ' -v k="$key" '$1 == k { print $2 }' mixed.score)
          want=$(echo "$small * $lines" | bc)
          [ "$big" = "$want" ] || fail "tavrin-score $key: $big, not $small x $lines = $want"
          echo "  $key: $big"
        done
        grep -E '^(satisfied fraction|normalized score)' mixed.score | sed 's/^/  /'
        diff <(grep fraction small.score) <(grep fraction mixed.score) > /dev/null ||
          fail "tavrin-score: the satisfied fraction differs from one line's"
      fi
      ;;
    intmax | full)
      if [ "$stream" = intmax ]; then tokens=${INTMAX_TOKENS:-2147483647}; else tokens=${FULL_TOKENS:-4300000000}; fi
      run "$stream" "$tokens" single "$tokens"
      checkCounts "$stream.out" "$tokens" 4
      checkTree "$stream.tre" 4
      grep -Eqx '\(\((([12],[12]\),\([34],[34])|([34],[34]\),\([12],[12]))\)\);' "$stream.tre" ||
        fail "$stream.tre: $(cat "$stream.tre"), not the split 1,2|3,4"
      echo "  tree $(cat "$stream.tre")"
      ;;
    *) fail "unknown stream $stream (mixed, intmax, full)" ;;
  esac
done
echo "every count as sent"
