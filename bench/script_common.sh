# What the whole-run scripts share, sourced by them: refusing a tool that is
# missing, and the directory their inputs are written to.

# need_executables <file>...: ends the script with exit code 2 unless every
# file and /usr/bin/time are executables.
need_executables() {
  local tool
  for tool in "$@" /usr/bin/time; do
    [ -x "$tool" ] || { echo "$0: $tool is not an executable" >&2; exit 2; }
  done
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
