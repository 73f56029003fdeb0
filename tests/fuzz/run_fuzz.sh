#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build for a while and prints one line a
# target: its executions, libFuzzer's coverage (cov: and ft:) and its findings
# (crash-, leak-, timeout- and oom- files).  Ends non-zero when any target has
# a finding or did not run.
#
#   tests/fuzz/run_fuzz.sh <fuzz build dir> <seconds per target> [forks] [targets...]
#
# Each target works in <build>/fuzz/<target>/: a corpus seeded from
# tests/fuzz/corpus/<target>/ (the repository is only read), its artifacts,
# its log, and the TMPDIR its runs write in.  With forks above 0 libFuzzer
# runs that many jobs at once (-fork=N) and the executions are the sum its
# last status line gives over the jobs that finished.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?the fuzz build directory}" && pwd)
seconds=${2:?seconds per target}
forks=${3:-0}
shift 3 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(quartet_file newick_toolkit name_tree name_map gene_quartets genes_run score)

# The grammars each target's input holds, for its dictionary.
dicts_of() {
  case $1 in
    quartet_file) echo quartets ;;
    newick_toolkit | name_tree | gene_quartets | genes_run) echo newick ;;
    name_map) echo "map newick" ;;
    score) echo "newick quartets map" ;;
  esac
}

failed=0
for target in "${targets[@]}"; do
  program=$build/tests/fuzz/fuzz_$target
  work=$build/fuzz/$target
  if [ ! -x "$program" ]; then
    echo "$target: no program $program"
    failed=1
    continue
  fi
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -rf "$work/artifacts"/* "$work/tmp"
  mkdir -p "$work/tmp"
  cp -n "$here/corpus/$target"/* "$work/corpus/" 2>/dev/null || true
  : > "$work/dict"
  for grammar in $(dicts_of "$target"); do cat "$here/$grammar.dict" >> "$work/dict"; done
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048
           -close_fd_mask=3 -print_final_stats=1 -dict="$work/dict"
           -artifact_prefix="$work/artifacts/")
  [ "$forks" -gt 0 ] && options+=(-fork="$forks" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  started=$(date +%s)
  TMPDIR="$work/tmp" "$program" "${options[@]}" "$work/corpus" > "$work/log" 2>&1
  status=$?
  took=$(($(date +%s) - started))
  if [ "$forks" -gt 0 ]; then
    executions=$(grep -E '^#[0-9]+: cov:' "$work/log" | tail -1 | sed -E 's/^#([0-9]+):.*/\1/')
  else
    executions=$(grep -E '^stat::number_of_executed_units:' "$work/log" | tail -1 | awk '{print $2}')
  fi
  coverage=$(grep -E 'cov: [0-9]+ ft: [0-9]+' "$work/log" | tail -1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1 ft \2/')
  findings=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o \
    -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-15s executions %11s  %-22s findings %d  (%d s, exit %d)\n' "$target" \
    "${executions:-?}" "${coverage:-cov ? ft ?}" "$findings" "$took" "$status"
  if [ "$findings" -gt 0 ] || [ -z "$executions" ] || { [ "$forks" -eq 0 ] && [ "$status" -ne 0 ]; }; then
    failed=1
    [ "$findings" -gt 0 ] && ls "$work/artifacts" | sed 's/^/    /'
  fi
  rm -rf "$work/tmp"
done
exit $failed
