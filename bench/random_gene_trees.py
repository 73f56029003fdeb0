#!/usr/bin/env python3
"""Writes random binary gene trees over the same taxa, one Newick line each.

    bench/random_gene_trees.py <trees> <taxa> [seed]

Each tree joins two random subtrees at a time until one is left (taxa t0,
t1, ...), so the trees' quartets disagree widely and a quartet file made from
them by tavrin-quartets repeats each of its distinct quartets many times.
"""
import random
import sys

if len(sys.argv) < 3:
    sys.exit("usage: random_gene_trees.py <trees> <taxa> [seed]")
trees, taxa = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
for _ in range(trees):
    parts = ["t%d" % i for i in range(taxa)]
    while len(parts) > 1:
        a = parts.pop(rng.randrange(len(parts)))
        b = parts.pop(rng.randrange(len(parts)))
        parts.append("(%s,%s)" % (a, b))
    print(parts[0] + ";")
