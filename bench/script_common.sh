# What the whole-run scripts share, sourced by them: refusing a tool that is
# missing, the model quartets several of them time, and the directory their
# inputs are written to.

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
