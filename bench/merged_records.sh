#!/usr/bin/env bash
# Merged quartet records, side by side with an earlier build: wall time and
# peak resident set (/usr/bin/time -v) of whole runs on
#   - a gene-tree file: `trees` random gene trees over `taxa` taxa
#     (default 424 and 37) turned into every quartet by tavrin-quartets, which
#     repeats each distinct quartet many times;
#   - a file without repeats to speak of: tavrin-sim, 10,000,000 quartets over
#     1,000 species (10% wrong);
# each run alternated `pairs` times (default 3), with the bare token scan of
# the gene-tree file (scan_tokens) beside them.  Every tree file and standard
# output must match between the builds (time stamps aside).
#   bench/merged_records.sh <tavrin before> <tavrin> <tavrin-sim> <tavrin-quartets> <scan_tokens>
#                           [pairs] [trees] [taxa]
set -euo pipefail
[ $# -ge 5 ] || {
  echo "usage: $0 <tavrin before> <tavrin> <tavrin-sim> <tavrin-quartets> <scan_tokens> [pairs] [trees] [taxa]" >&2
  exit 2
}
before=$(realpath "$1")
after=$(realpath "$2")
sim=$(realpath "$3")
quartets=$(realpath "$4")
scan=$(realpath "$5")
pairs=${6:-3}
trees=${7:-424}
taxa=${8:-37}
here=$(dirname "$(realpath "$0")")
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }

work=$(mktemp -d /tmp/tavrin-merged-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$here/random_gene_trees.py" "$trees" "$taxa" > genes.tre
"$quartets" genes=genes.tre qrtt=genes.qrt map=genes.map > /dev/null
"$sim" species=1000 quartets=10000000 wrong=0.1 seed=1 qrtt=norep.qrt otre=model.tre \
  > /dev/null 2>&1
echo "gene-tree file: $(wc -w < genes.qrt) tokens, $(sort -u genes.qrt | wc -l) distinct"
echo "sim file: $(wc -w < norep.qrt) tokens, $(sort -u norep.qrt | wc -l) distinct"
echo "load before: $(cut -d' ' -f1 /proc/loadavg)"

# Runs `label` on `file`, prints wall seconds and peak KB, keeps the output.
one() {
  local label=$1 binary=$2 file=$3
  /usr/bin/time -f "%e %M" -o t.txt "$binary" qrtt="$file" otre="$label.tre" > "$label.out"
  grep -v -e '^Started working at' -e '^Ended working at' "$label.out" > "$label.masked"
  read -r wall kb < t.txt
  echo "$wall $kb"
}

for file in genes.qrt norep.qrt; do
  for ((p = 1; p <= pairs; p++)); do
    b=$(one before "$before" "$file")
    a=$(one after "$after" "$file")
    cmp -s before.tre after.tre && cmp -s before.masked after.masked ||
      { echo "$file: the builds differ" >&2; exit 1; }
    line="$file pair $p: before ${b% *} s ${b#* } KB, after ${a% *} s ${a#* } KB"
    if [ "$file" = genes.qrt ]; then
      /usr/bin/time -f "%e" -o s.txt "$scan" "$file" > /dev/null
      line="$line, scan $(cat s.txt) s"
    fi
    echo "$line"
  done
done
echo "load after: $(cut -d' ' -f1 /proc/loadavg)"
