#!/usr/bin/env python3
"""The splits of a tree beside a model tree's, for trees with polytomies,
whose Robinson-Foulds distance alone hides how many model splits they hold.

Usage: split_counts.py <tree file> <model tree file>
Prints "<tree's splits> <model's splits> <shared>": the non-trivial splits of
each, restricted to their shared leaves, and how many are in both, named as
fast_rf.py names them.
"""
import random
import sys

from fast_rf import split_names
from rf import parse


def main():
    a = parse(open(sys.argv[1]).read())[:2]
    b = parse(open(sys.argv[2]).read())[:2]
    keep = sorted({l for l in a[1] if l is not None} & {l for l in b[1] if l is not None})
    draw = random.Random(1)
    key = {label: draw.getrandbits(64) for label in keep}
    anchor = keep[0] if keep else None
    sa = split_names(*a, key, anchor)
    sb = split_names(*b, key, anchor)
    print("%d %d %d" % (len(sa), len(sb), len(sa & sb)))


if __name__ == '__main__':
    main()
