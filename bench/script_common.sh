# What the whole-run scripts share, sourced by them: refusing a tool that is
# missing, the model quartets several of them time, the directory their
# inputs are written to, and the comparison and figures of alternated runs.

# need_executables <file>...: ends the script with exit code 2 unless every
# file and /usr/bin/time are executables.
need_executables() {
  local tool
  for tool in "$@" /usr/bin/time; do
    [ -x "$tool" ] || { echo "$0: $tool is not an executable" >&2; exit 2; }
  done
}

# model_quartets <tavrin-sim> <species> <quartets> <quartet file> <tree file>:
# a random model tree and quartets drawn from it (10% wrong, seed 1), unless
# both files are there from an earlier run.
model_quartets() {
  if [ ! -f "$4" ] || [ ! -f "$5" ]; then
    /usr/bin/time -f "tavrin-sim: %e s wall, %M KB peak" "$1" species="$2" quartets="$3" \
      wrong=0.1 seed=1 qrtt="$4" otre="$5" >/dev/null
  fi
}

# enter_work_dir <dir> <name>: goes into <dir> (made when missing, kept at the
# end), or with an empty <dir> into a new temporary directory
# /tmp/tavrin-<name>-XXXXXX that is removed when the script ends.  Sets $work.
enter_work_dir() {
  if [ -n "$1" ]; then
    work=$1
    mkdir -p "$work"
  else
    work=$(mktemp -d "/tmp/tavrin-$2-XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  cd "$work"
}

# same <name>: ends the script unless <name>.tre and <name>.masked (a run's
# tree and its standard output, time stamps masked) are those of the first
# run, first.tre and first.masked.
same() {
  cmp -s "$1.tre" first.tre && cmp -s "$1.masked" first.masked || {
    echo "$0: $1 differs from the first run (tree file or standard output)" >&2
    exit 1
  }
}

# median: the median of the numbers on standard input, separated by blanks
# (the lower middle one of an even count); ratio <a> <b>: a / b to two places.
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# split_sim_run <tavrin-sim arguments> -- <tavrin arguments>: sets the
# caller's arrays sim and run to the words before and after the "--".
split_sim_run() {
  sim=()
  while [ "$1" != "--" ]; do sim+=("$1"); shift; done
  shift
  run=("$@")
}
