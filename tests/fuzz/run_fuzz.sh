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
# its logs, and the TMPDIR its runs write in.  With forks above 0 that many
# fuzzer processes run the target at once on the one corpus, each with its
# own log; the executions are their sum.  (libFuzzer's own -fork mode
# restarts its jobs every minute or so and ran three to four times fewer
# executions a second here.)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?the fuzz build directory}" && pwd)
seconds=${2:?seconds per target}
forks=${3:-0}
shift 3 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(quartet_file newick_toolkit name_tree name_map individual_map gene_quartets genes_run
    score draw)

# The grammars each target's input holds, for its dictionary.
dicts_of() {
  case $1 in
    quartet_file) echo quartets ;;
    newick_toolkit | name_tree | gene_quartets | genes_run | draw) echo newick ;;
    name_map | individual_map) echo "map newick" ;;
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
  started=$(date +%s)
  processes=$((forks > 0 ? forks : 1))
  rm -f "$work"/log "$work"/log[0-9]*
  pids=()
  for k in $(seq 1 "$processes"); do
    TMPDIR="$work/tmp" "$program" "${options[@]}" "$work/corpus" > "$work/log$k" 2>&1 &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
  took=$(($(date +%s) - started))
  executions=$(cat "$work"/log[0-9]* | awk '/^stat::number_of_executed_units:/ { n++; sum += $2 }
    END { if (n > 0) printf "%d", sum }')
  cat "$work"/log[0-9]* > "$work/log"
  coverage=$(grep -E 'cov: [0-9]+ ft: [0-9]+' "$work/log" | tail -1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1 ft \2/')
  findings=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o \
    -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-15s executions %11s  %-22s findings %d  (%d s, exit %d)\n' "$target" \
    "${executions:-?}" "${coverage:-cov ? ft ?}" "$findings" "$took" "$status"
  if [ "$findings" -gt 0 ] || [ -z "$executions" ] || [ "$status" -ne 0 ]; then
    failed=1
    [ "$findings" -gt 0 ] && ls "$work/artifacts" | sed 's/^/    /'
  fi
  rm -rf "$work/tmp"
done
exit $failed
