#!/usr/bin/env python3
"""Helpers of search_quality.sh.

  search_quality.py sets <count> <seed>
      prints <count> lines "species genes length missing error seed": gene-tree
      sets spread over 30-200 species, 10-200 gene trees (drawn on a log
      scale), branch length 0.05-0.3, missing share 0.2-0.6 and error
      0.2-0.5, all drawn from <seed>, with the sets' seeds 1001, 1002, ...
  search_quality.py random-tree <tree file> <seed>
      prints a random binary tree over the leaves of the tree in the file:
      random pairs joined until three subtrees are left, which the root
      joins (every unrooted binary topology can come out).
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rf  # noqa: E402


def sets(count, seed):
    draw = random.Random(seed)
    for i in range(count):
        species = draw.randint(30, 200)
        genes = int(round(math.exp(draw.uniform(math.log(10), math.log(200)))))
        length = round(draw.uniform(0.05, 0.3), 3)
        missing = round(draw.uniform(0.2, 0.6), 2)
        error = round(draw.uniform(0.2, 0.5), 2)
        print(species, genes, length, missing, error, 1001 + i)


def random_tree(file, seed):
    labels = [l for l in rf.parse(open(file).read())[1] if l is not None]
    draw = random.Random(seed)
    parts = list(labels)
    while len(parts) > 3:
        i, j = sorted(draw.sample(range(len(parts)), 2))
        joined = "(%s,%s)" % (parts[i], parts[j])
        parts[j] = parts[-1]
        parts.pop()
        parts[i] = joined
    print("(%s);" % ",".join(parts))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "sets":
        sets(int(sys.argv[2]), int(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "random-tree":
        random_tree(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
