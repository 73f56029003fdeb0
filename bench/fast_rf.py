#!/usr/bin/env python3
"""Robinson-Foulds distance between two unrooted trees in Newick files, in
time linear in their size: rf.py's figure for trees of 10^5 leaves and more,
whose leaf sets rf.py would hold whole.

Usage: fast_rf.py <tree file> <tree file>
Prints what rf.py prints, "rf <count> of <max> normalized <share>".  Each
shared leaf gets a random 64-bit key (a fixed seed) and a split is named by
the XOR of the keys on its side without the smallest shared label, so two
different splits get one name with a chance of about s^2 / 2^64 among s
splits.  Both trees are restricted to their shared leaves; they are read
with rf.py's parser.
"""
import random
import sys

from rf import parse, sons_first


def split_names(sons, labels, key, anchor):
    """The names of the tree's non-trivial splits over the leaves in `key`."""
    below = [0] * len(sons)  # XOR of the keys of the shared leaves below
    count = [0] * len(sons)  # how many shared leaves are below
    lifted = [False] * len(sons)  # whether the anchor leaf is below
    for v in sons_first(sons):
        if not sons[v]:
            if labels[v] in key:
                below[v], count[v] = key[labels[v]], 1
                lifted[v] = labels[v] == anchor
        else:
            for w in sons[v]:
                below[v] ^= below[w]
                count[v] += count[w]
                lifted[v] = lifted[v] or lifted[w]
    total = 0
    for value in key.values():
        total ^= value
    out = set()
    for v in range(len(sons)):
        if 2 <= count[v] <= len(key) - 2:
            out.add(total ^ below[v] if lifted[v] else below[v])
    return out


def main():
    a = parse(open(sys.argv[1]).read())[:2]
    b = parse(open(sys.argv[2]).read())[:2]
    keep = sorted({l for l in a[1] if l is not None} & {l for l in b[1] if l is not None})
    draw = random.Random(1)
    key = {label: draw.getrandbits(64) for label in keep}
    anchor = keep[0] if keep else None
    sa = split_names(*a, key, anchor)
    sb = split_names(*b, key, anchor)
    count = len(sa ^ sb)
    most = 2 * (len(keep) - 3)
    print("rf %d of %d normalized %.6f" % (count, most, count / most if most > 0 else 0.0))


if __name__ == '__main__':
    main()
