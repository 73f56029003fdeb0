#!/usr/bin/env python3
"""Robinson-Foulds distance between two unrooted trees in Newick files.

Usage: rf.py <tree file> <tree file>
Prints "rf <count> of <max> normalized <share>", where count is the number of
non-trivial splits in one tree and not the other, max is the number both
trees could have (2 (n - 3) for n shared leaves), and share is their ratio.
Both trees are restricted to their shared leaves first.  Labels may be quoted;
lengths, internal labels and comments are ignored here (parse keeps the first
two for the scripts that import it).
"""
import sys


def parse(text):
    """Returns (sons, labels, lengths, inner) of the first tree.  Node 0 stands
    above the tree, with its outermost parentheses (node 1) as its one son, or
    a lone leaf.  labels[v] is a leaf's name and None for an internal node;
    inner[v] is the label written after an internal node's ')' (None when
    there is none, and for leaves); lengths[v] is the length after a node's
    ':' as a float, None without one."""
    sons, labels, lengths, inner, stack = [[]], [None], [None], [None], [0]
    i, n = 0, len(text)
    last = 0  # the node a ':' or a label after ')' belongs to
    after_close = False  # a label right after ')' belongs to that internal node
    while i < n:
        c = text[i]
        if c == '[':
            i = text.index(']', i) + 1
        elif c.isspace():
            i += 1
        elif c == '(':
            sons.append([])
            labels.append(None)
            lengths.append(None)
            inner.append(None)
            sons[stack[-1]].append(len(sons) - 1)
            stack.append(len(sons) - 1)
            after_close = False
            i += 1
        elif c == ')':
            last = stack.pop()
            after_close = True
            i += 1
        elif c == ',':
            after_close = False
            i += 1
        elif c == ';':
            break
        elif c == ':':
            j = i + 1
            while j < n and text[j] not in ',);[' and not text[j].isspace():
                j += 1
            lengths[last] = float(text[i + 1:j])
            i = j
        else:
            if c == "'":
                j, label = i + 1, ''
                while True:
                    if text[j] == "'" and j + 1 < n and text[j + 1] == "'":
                        label, j = label + "'", j + 2
                    elif text[j] == "'":
                        j += 1
                        break
                    else:
                        label, j = label + text[j], j + 1
            else:
                j = i
                while j < n and text[j] not in ',);:[' and not text[j].isspace():
                    j += 1
                label = text[i:j]
            i = j
            if after_close:
                inner[last] = label
            else:
                sons.append([])
                labels.append(label)
                lengths.append(None)
                inner.append(None)
                sons[stack[-1]].append(len(sons) - 1)
                last = len(sons) - 1
    return sons, labels, lengths, inner


def sons_first(sons):
    """Every node after all nodes below it (a reversed depth-first order)."""
    order, stack = [], [0]
    while stack:
        v = stack.pop()
        order.append(v)
        stack.extend(sons[v])
    return reversed(order)


def leaf_sets(sons, labels, keep):
    """The leaf label set below every node, restricted to `keep`."""
    below = [None] * len(sons)
    for v in sons_first(sons):
        if not sons[v]:
            below[v] = frozenset([labels[v]]) & keep
        else:
            s = frozenset()
            for w in sons[v]:
                s |= below[w]
            below[v] = s
    return below


def splits(sons, labels, keep):
    below = leaf_sets(sons, labels, keep)
    every = frozenset(keep)
    anchor = min(every)
    out = set()
    for s in below:
        if 2 <= len(s) <= len(every) - 2:
            out.add(s if anchor not in s else every - s)
    return out


def main():
    a = parse(open(sys.argv[1]).read())[:2]
    b = parse(open(sys.argv[2]).read())[:2]
    la = {l for l in a[1] if l is not None}
    lb = {l for l in b[1] if l is not None}
    keep = frozenset(la & lb)
    sa, sb = splits(*a, keep), splits(*b, keep)
    count = len(sa ^ sb)
    most = 2 * (len(keep) - 3)
    print("rf %d of %d normalized %.6f" % (count, most, count / most if most > 0 else 0.0))


if __name__ == '__main__':
    main()
