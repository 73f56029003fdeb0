#!/bin/sh
# `mpirun -n R tavrin qrtt= mode=fast` as a user runs it: the tree one process
# writes, standard output from rank 0 alone, usage and input errors told once
# with their exit codes, and a rank that dies or runs out of memory ending the
# whole job with a non-zero exit code and no tree written.
#
#   ranks_command.sh <mpirun> <tavrin> <tavrin-sim> [sanitized]
set -u
mpirun=$1
tavrin=$2
sim=$3
sanitized=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
ranks() {
  count=$1
  shift
  "$mpirun" -n "$count" --oversubscribe "$@"
}

# The same tree as one process: levels shared at the default split (2,500
# species) and with every level above depth 4 shared (small levels, ranks
# without rows), on 2 to 4 ranks.
"$sim" species=2500 quartets=40000 wrong=0.1 seed=4 qrtt=big.qrt otre=model.tre >/dev/null
"$sim" species=40 quartets=300 wrong=0.2 seed=5 mode=balanced qrtt=small.qrt otre=model2.tre \
  >/dev/null
for input in big small; do
  "$tavrin" qrtt=$input.qrt mode=fast otre=$input-one.tre threads=2 >/dev/null 2>&1 ||
    fail "one process on $input"
  for r in 2 3 4; do
    split=
    [ $input = small ] && split=split=4
    ranks $r "$tavrin" qrtt=$input.qrt mode=fast otre=$input-$r.tre threads=2 $split \
      >out-$r.txt 2>err-$r.txt || fail "$r ranks on $input: exit $?"
    cmp -s $input-one.tre $input-$r.tre || fail "$r ranks on $input: another tree"
    [ "$(grep -c '^Tavrin version' out-$r.txt)" = 1 ] || fail "$r ranks: the banner not once"
    grep -q "^mode fast, $r ranks of 2 threads, seed 1$" out-$r.txt ||
      fail "$r ranks: no line of the ranks"
    grep -q "peak memory of each rank (MiB):\( [0-9]*\)\{$r\}$" out-$r.txt ||
      fail "$r ranks: no peak of each rank"
  done
done
grep -q "^0 levels shared" out-4.txt && fail "the 40-species input with split=4 shared no level"

# Usage and input errors: told once, by rank 0, with the one process's exit
# code; an earlier tree stays as it was.
echo earlier >keep.tre
ranks 3 "$tavrin" qrtt=big.qrt mode=fast otre=keep.tre sed=3 >out.txt 2>err.txt
status=$?
[ $status = 2 ] || fail "an unknown key: exit $status"
[ "$(grep -c 'Invalid input: sed=3 is not a key' err.txt)" = 1 ] || fail "the usage not once"
for key in tries=2 search=local; do
  ranks 2 "$tavrin" qrtt=big.qrt mode=fast otre=keep.tre $key >out.txt 2>err.txt
  status=$?
  [ $status = 2 ] || fail "$key over ranks: exit $status"
  grep -q "takes one process, not several MPI ranks" err.txt || fail "$key: no reason given"
done
echo "1,1|2,3" >same.qrt
ranks 3 "$tavrin" qrtt=same.qrt mode=fast otre=keep.tre >out.txt 2>err.txt
status=$?
[ $status = 8 ] || fail "a quartet naming a species twice: exit $status"
grep -q "two species are the same" err.txt || fail "no message for a species named twice"
"$tavrin" qrtt=none.qrt mode=fast otre=keep.tre >alone.txt 2>&1
alone=$?
ranks 2 "$tavrin" qrtt=none.qrt mode=fast otre=keep.tre >out.txt 2>err.txt
status=$?
[ $status = $alone ] || fail "a file that cannot be read: exit $status, one process $alone"
grep -q "open for none.qrt failed" out.txt || fail "no message for a file that cannot be read"
[ "$(cat keep.tre)" = earlier ] || fail "a failed run changed the earlier tree"

# A rank that dies half-way, and a rank that cannot allocate: the job ends,
# non-zero, and the earlier tree stays.
"$sim" species=30000 quartets=1500000 wrong=0.1 seed=6 qrtt=long.qrt otre=model3.tre >/dev/null
cat >rank1.sh <<'EOF'
# Rank 1 killed a second after it starts; every other rank runs as it is.
if [ "${OMPI_COMM_WORLD_RANK:-0}" = 1 ]; then
  (sleep 1; kill -9 $$) &
fi
exec "$@"
EOF
ranks 3 sh rank1.sh "$tavrin" qrtt=long.qrt mode=fast otre=keep.tre threads=1 split=3 \
  >out.txt 2>err.txt
status=$?
[ $status != 0 ] || fail "a killed rank: exit 0"
[ "$(cat keep.tre)" = earlier ] || fail "a killed rank: the earlier tree changed"
if [ -z "$sanitized" ]; then
  # A sanitizer reserves more address space than any limit leaves.
  cat >rank1.sh <<'EOF'
# Rank 1 with 250 MB of address space; every other rank as it is.
if [ "${OMPI_COMM_WORLD_RANK:-0}" = 1 ]; then
  ulimit -v 250000
fi
exec "$@"
EOF
  ranks 3 sh rank1.sh "$tavrin" qrtt=long.qrt mode=fast otre=keep.tre threads=1 split=3 \
    >out.txt 2>err.txt
  status=$?
  [ $status = 8 ] || fail "a rank out of memory: exit $status"
  grep -q "^tavrin rank 1: ERROR" err.txt || fail "a rank out of memory: no message of rank 1"
  [ "$(cat keep.tre)" = earlier ] || fail "a rank out of memory: the earlier tree changed"
fi
leftover=$(ls -a | grep -c '^\.keep\|tmp' || true)
[ "$leftover" = 0 ] || fail "temporary files left: $(ls -a)"

if [ $failures -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
