# What the fast-mode scripts share, sourced after script_common.sh: one timed
# run of a program, a tree's satisfied share of a quartet file, a tree's
# Robinson-Foulds distance to the model tree, and the scripts' options.
# Every helper reads $build (the build directory) and $here (bench/).

# timed <name> <program> <arguments>...: runs the program with its standard
# output in <name>.out and /usr/bin/time's "%e %M" in <name>.time, then sets
# the caller's wall (seconds) and peak (KB).  Ends the script when the run
# fails.
timed() {
  local name=$1
  shift
  "/usr/bin/time" -f '%e %M' -o "$name.time" "$@" >"$name.out" || {
    local status=$?
    echo "$0: $* ended with exit code $status; the end of its output:" >&2
    tail -n 5 "$name.out" >&2
    exit 1
  }
  read -r wall peak <"$name.time"
}

# share <tree file> <quartet file>: the percentage of the file's quartets the
# tree satisfies, from tavrin-score's counts, to four decimals.
share() {
  "$build/tavrin-score" tree="$1" qrtt="$2" |
    awk '/^quartets:/ { q = $2 } /^satisfied:/ { s = $2 }
         END { if (q == 0) exit 1; printf "%.4f", 100 * s / q }'
}

# rf <tree file> <model tree file>: "count max", the Robinson-Foulds distance
# of the tree to the model tree and the most it can be, by rf.py; with
# FAST_RF=hashed by fast_rf.py, which takes linear time on deep trees.
rf() {
  local tool=$here/rf.py
  [ "${FAST_RF:-}" != hashed ] || tool=$here/fast_rf.py
  python3 "$tool" "$1" "$2" | awk '{ print $2, $4 }'
}

# megabytes <KB>: the size in MB to one decimal.
megabytes() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# points <a> <b>: a - b to four decimals, with its sign.
points() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.4f", a - b }'; }

# whole_numbers <value>...: ends the script with exit code 2 unless every
# value is a positive whole number.
whole_numbers() {
  local value
  for value in "$@"; do
    [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "$0: $value is not a positive whole number" >&2; exit 2; }
  done
}

# need_tools: refuses the run unless the build's programs, python3 and
# /usr/bin/time are there.
need_tools() {
  need_executables "$build/tavrin" "$build/tavrin-sim" "$build/tavrin-score" "$@" \
    "$(command -v python3 || echo python3)"
}

# load: the 1-, 5- and 15-minute load averages.
load() { cut -d' ' -f1-3 /proc/loadavg; }
