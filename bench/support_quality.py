#!/usr/bin/env python3
"""What the support tree tavrin-score or tavrin genes= writes says, held
against the model tree of a tavrin-sim run.

Usage:
  support_quality.py lengths <olen file> <support tree> [<olen file> <support tree> ...]
      Each internal branch's coalescent length in the support tree against
      its true length in the olen= tree of the same model tree; the pairs of
      files are pooled.  Prints "branches B abs A rel R bias S corr C short
      N R' long N R''": the median absolute error, the median relative error
      |est - true| / true, the median signed relative error, Pearson's
      correlation, and the median relative error of the branches shorter than
      0.5 coalescent units and of the others, with their counts.
  support_quality.py posteriors <model tree> <support tree> [<model tree> <support tree> ...]
      The internal labels (local posteriors) of the support tree's branches,
      split into those whose split is in the model tree and those whose split
      is not; the pairs are pooled.  Prints "in N above A below B median M
      out N above A below B median M": how many branches, how many with a
      posterior above 0.95 and below 0.5, and the median posterior; then
      "unlabelled K" when K branches carry no posterior (nothing around them).

  support_quality.py bins <model tree> <support tree> [<support tree> ...] [-- <model tree> ...]
      Calibration: for each group of a model tree and one or more support trees
      of one tree (the same branches, supported in different ways), each
      support tree's branches binned by posterior (below 0.5, 0.5-0.7, 0.7-0.9,
      0.9-0.95, 0.95-0.99, 0.99 and above); the groups are pooled.  Prints one
      line per support tree column and bin: "column C bin LO HI branches N in K
      meanpp P", then per column "column C brier B ece E": the mean squared
      gap between a branch's posterior and 1 (in the model tree) or 0, and
      the gap between each bin's share in the model tree and its mean
      posterior, weighted by the bin's branches.
  support_quality.py bins --percent <model tree> <bootstrap tree> ... [-- ...]
      The same for labels in percent, as bootstrap= writes them: bins below
      50, 50-70, 70-90, 90-95, 95 to below 100 and 100 exactly, the bins'
      bounds and mean labels printed in percent; the Brier score and the gap
      take the label over 100.

Both trees are read as unrooted.  A branch is its split of the leaves; the two
sons of a two-son root give one split, whose length is the sum of theirs (the
olen= tree holds the true length of each son's branch, the support tree half
the branch on each), and whose label is the one both carry.
"""
import math
import statistics
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rf import parse, sons_first  # noqa: E402


def branches(path):
    """{split: [length, label]} over the tree's non-trivial splits.  A split is
    the frozenset of leaf names on the side without the smallest name."""
    sons, labels, lengths, inner = parse(open(path).read())
    below = [None] * len(sons)
    for v in sons_first(sons):
        below[v] = frozenset([labels[v]]) if not sons[v] else frozenset().union(
            *(below[w] for w in sons[v]))
    every = below[0]
    anchor = min(every)
    out = {}
    for v in range(1, len(sons)):
        side = below[v]
        if not sons[v] or len(side) < 2 or len(side) > len(every) - 2:
            continue
        split = side if anchor not in side else every - side
        length = lengths[v] if lengths[v] is not None else 0.0
        if split in out:  # the other son of a two-son root
            out[split][0] += length
        else:
            out[split] = [length, inner[v]]
    return out


def pairs(args):
    if len(args) < 2 or len(args) % 2 != 0:
        sys.exit(__doc__)
    return [(args[k], args[k + 1]) for k in range(0, len(args), 2)]


def lengths(args):
    true, est = [], []
    for model_path, support_path in pairs(args):
        model, support = branches(model_path), branches(support_path)
        if set(model) != set(support):
            sys.exit('%s and %s are not the same tree' % (model_path, support_path))
        for split, (length, _) in model.items():
            true.append(length)
            est.append(support[split][0])
    abs_err = statistics.median(abs(e - t) for t, e in zip(true, est))
    rel_err = statistics.median(abs(e - t) / t for t, e in zip(true, est))
    bias = statistics.median((e - t) / t for t, e in zip(true, est))
    mt, me = statistics.fmean(true), statistics.fmean(est)
    cov = sum((t - mt) * (e - me) for t, e in zip(true, est))
    corr = cov / math.sqrt(sum((t - mt) ** 2 for t in true) * sum((e - me) ** 2 for e in est))
    short = [abs(e - t) / t for t, e in zip(true, est) if t < 0.5]
    long = [abs(e - t) / t for t, e in zip(true, est) if t >= 0.5]
    print('branches %d abs %.4f rel %.4f bias %+.4f corr %.4f short %d %s long %d %s' %
          (len(true), abs_err, rel_err, bias, corr,
           len(short), '%.4f' % statistics.median(short) if short else 'NA',
           len(long), '%.4f' % statistics.median(long) if long else 'NA'))


def posteriors(args):
    found = {True: [], False: []}
    bare = 0
    for model_path, support_path in pairs(args):
        model, support = branches(model_path), branches(support_path)
        for split, (_, label) in support.items():
            # A branch with nothing around it has no label: no posterior.
            if label is not None:
                found[split in model].append(float(label))
            else:
                bare += 1
    words = []
    for side, name in ((True, 'in'), (False, 'out')):
        pp = found[side]
        words.append('%s %d above %d below %d median %s' % (
            name, len(pp), sum(p > 0.95 for p in pp), sum(p < 0.5 for p in pp),
            '%.4f' % statistics.median(pp) if pp else 'NA'))
    if bare:
        words.append('unlabelled %d' % bare)
    print(' '.join(words))


BIN_EDGES = [0.0, 0.5, 0.7, 0.9, 0.95, 0.99, 1.0]
# Percent labels: the last bin holds 100 alone.
PERCENT_EDGES = [0, 50, 70, 90, 95, 100, 100]


def bins(args):
    percent = bool(args) and args[0] == '--percent'
    if percent:
        args = args[1:]
    edges, scale = (PERCENT_EDGES, 100.0) if percent else (BIN_EDGES, 1.0)
    groups, group = [], []
    for arg in args + ['--']:
        if arg == '--':
            if group:
                groups.append(group)
            group = []
        else:
            group.append(arg)
    if not groups or any(len(g) < 2 for g in groups) or len({len(g) for g in groups}) != 1:
        sys.exit(__doc__)
    columns = len(groups[0]) - 1
    seen = [[] for _ in range(columns)]  # (posterior, in model) per column
    for group in groups:
        model = branches(group[0])
        for c, path in enumerate(group[1:]):
            for split, (_, label) in branches(path).items():
                if label is not None:
                    seen[c].append((float(label), split in model))
    for c in range(columns):
        gap = 0.0
        for k in range(len(edges) - 1):
            lo, hi = edges[k], edges[k + 1]
            last = k == len(edges) - 2
            got = [(p, i) for p, i in seen[c] if lo <= p and (p < hi or last)]
            n, inside = len(got), sum(i for _, i in got)
            mean = statistics.fmean(p for p, _ in got) if got else float('nan')
            if got:
                gap += n * abs(inside / n - mean / scale)
            bounds = '%d %d' % (lo, hi) if percent else '%.2f %.2f' % (lo, hi)
            print('column %d bin %s branches %d in %d meanpp %.4f' % (c, bounds, n, inside, mean))
        brier = statistics.fmean((p / scale - i) ** 2 for p, i in seen[c])
        print('column %d brier %.5f ece %.5f' % (c, brier, gap / len(seen[c])))


def main():
    modes = {'lengths': lengths, 'posteriors': posteriors, 'bins': bins}
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    modes[sys.argv[1]](sys.argv[2:])


if __name__ == '__main__':
    main()
