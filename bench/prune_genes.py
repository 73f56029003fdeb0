#!/usr/bin/env python3
"""Removes a random number of taxa from every gene tree of a file.

Usage: prune_genes.py <gene tree file> <fewest leaves> <most leaves> <seed>
Writes to standard output each tree restricted to a uniformly chosen number of
its leaves between the two bounds (a uniformly chosen subset), with nodes left
with one son suppressed and lengths dropped.  The benchmark sets use it to give
gene trees of varied sizes over one model tree.
"""
import random
import sys

sys.path.insert(0, __import__('os').path.dirname(__file__))
from rf import parse, sons_first  # noqa: E402


def label(name):
    if name and not any(c.isspace() or c in "()[]':;," for c in name):
        return name
    return "'" + name.replace("'", "''") + "'"


def write(sons, labels, keep):
    """Newick text of the tree restricted to `keep`; None when nothing is left."""
    out = {}
    for v in sons_first(sons):
        if not sons[v]:
            out[v] = label(labels[v]) if labels[v] in keep else None
        else:
            parts = [out[w] for w in sons[v] if out[w] is not None]
            if not parts:
                out[v] = None
            elif len(parts) == 1:
                out[v] = parts[0]
            else:
                out[v] = '(' + ','.join(parts) + ')'
    return out[0]


def main():
    path, fewest, most, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    rng = random.Random(seed)
    for chunk in open(path).read().split(';'):
        if not chunk.strip():
            continue
        sons, labels = parse(chunk + ';')[:2]
        leaves = [labels[v] for v in range(len(sons)) if not sons[v]]
        size = rng.randint(min(fewest, len(leaves)), min(most, len(leaves)))
        keep = set(rng.sample(leaves, size))
        print(write(sons, labels, keep) + ';')


if __name__ == '__main__':
    main()
