#include "genetrees/tree_branches.h"

#include <algorithm>
#include <cassert>

namespace {

// A quadrant as one or two ranges of ranks (the part above a node is every
// rank outside the node's range).
struct quadrantRanges {
  int side;      // 0: the lower side, 1: the upper side
  int lo, hi;    // ranks lo..hi-1
  int lo2, hi2;  // a second range; empty when lo2 == hi2
};

// The node below `node` with one-son nodes skipped.
int skipOneSon(const std::vector<int> &firstSon, const std::vector<int> &sons, int node) {
  while (sons[(size_t)node] == 1) node = firstSon[(size_t)node];
  return node;
}

}  // namespace

void findTreeBranches(const int *father, int count, treeBranches *out) {
  out->branches.clear();
  out->nodeOfRank.clear();
  out->rankOfNode.assign((size_t)count, -1);
  out->branchAt.assign((size_t)count, -1);
  out->leaves = 0;
  if (count <= 0) return;

  std::vector<int> sons((size_t)count, 0), firstSon((size_t)count, -1);
  for (int i = count - 1; i > 0; i--) {
    sons[(size_t)father[i]]++;
    firstSon[(size_t)father[i]] = i;  // the lowest index wins: the first son
  }
  // Leaf ranks, and each node's range of ranks: lo[i]..hi[i]-1.
  std::vector<int> lo((size_t)count), hi((size_t)count);
  for (int i = 0; i < count; i++) {
    lo[(size_t)i] = out->leaves;
    if (sons[(size_t)i] == 0) {
      out->rankOfNode[(size_t)i] = out->leaves++;
      out->nodeOfRank.push_back(i);
    }
  }
  for (int i = count - 1; i >= 0; i--) {
    if (sons[(size_t)i] == 0) hi[(size_t)i] = lo[(size_t)i] + 1;
    if (i > 0) hi[(size_t)father[i]] = std::max(hi[(size_t)father[i]], hi[(size_t)i]);
  }
  int leaves = out->leaves;
  int root = skipOneSon(firstSon, sons, 0);

  // Each node's sons, in pre-order.
  std::vector<std::vector<int>> sonList((size_t)count);
  for (int i = 1; i < count; i++) sonList[(size_t)father[i]].push_back(i);

  for (int c = 0; c < count; c++) {
    if (sons[(size_t)c] < 2 || c == root) continue;
    int f = father[c];
    while (sons[(size_t)f] == 1) f = father[f];
    std::vector<quadrantRanges> quads;
    for (int s : sonList[(size_t)c]) quads.push_back({0, lo[(size_t)s], hi[(size_t)s], 0, 0});
    int partner = -1;
    if (f == root && sons[(size_t)f] == 2) {
      // The branch between the root's two sons: seen once, from the first.
      if (lo[(size_t)c] != lo[(size_t)f]) continue;
      partner = skipOneSon(firstSon, sons, sonList[(size_t)f][1]);
      if (sons[(size_t)partner] == 0) continue;  // the other son is a leaf
      for (int s : sonList[(size_t)partner])
        quads.push_back({1, lo[(size_t)s], hi[(size_t)s], 0, 0});
    } else {
      for (int s : sonList[(size_t)f])
        if (lo[(size_t)s] != lo[(size_t)c])
          quads.push_back({1, lo[(size_t)s], hi[(size_t)s], 0, 0});
      if (f != root) quads.push_back({1, 0, lo[(size_t)f], hi[(size_t)f], leaves});
    }

    treeBranch branch;
    branch.node = c;
    branch.partner = partner;
    branch.lo = lo[(size_t)c];
    branch.hi = hi[(size_t)c];
    int below = branch.hi - branch.lo;
    int above = leaves - below;
    branch.lowerListed = below < above || (below == above && branch.lo != 0);
    int listedSide = branch.lowerListed ? 0 : 1;
    // Quadrants in the order of their lowest rank, the listed side first.
    auto lowest = [](const quadrantRanges &q) { return q.lo < q.hi ? q.lo : q.lo2; };
    std::sort(quads.begin(), quads.end(), [&](const quadrantRanges &a, const quadrantRanges &b) {
      bool aListed = a.side == listedSide, bListed = b.side == listedSide;
      if (aListed != bListed) return aListed;
      return lowest(a) < lowest(b);
    });
    branch.listed = 0;
    branch.other = 0;
    std::vector<quadrantSpan> runs;
    for (size_t q = 0; q < quads.size(); q++) {
      const quadrantRanges &r = quads[q];
      (r.side == listedSide ? branch.listed : branch.other)++;
      branch.quadrantSize.push_back(r.hi - r.lo + r.hi2 - r.lo2);
      if (r.lo < r.hi) runs.push_back({r.lo, (int)q});
      if (r.lo2 < r.hi2) runs.push_back({r.lo2, (int)q});
    }
    std::sort(runs.begin(), runs.end(),
              [](const quadrantSpan &a, const quadrantSpan &b) { return a.lo < b.lo; });
    branch.spans = runs;
    assert(!branch.spans.empty() && branch.spans[0].lo == 0);
    assert(branch.listed >= 2 && branch.other >= 2);

    int index = (int)out->branches.size();
    out->branchAt[(size_t)c] = index;
    if (partner >= 0) out->branchAt[(size_t)partner] = index;
    out->branches.push_back(branch);
  }
}

int quadrantOfRank(const treeBranch &branch, int rank) {
  auto next = std::upper_bound(branch.spans.begin(), branch.spans.end(), rank,
                               [](int r, const quadrantSpan &s) { return r < s.lo; });
  assert(next != branch.spans.begin());
  return (next - 1)->quadrant;
}

void listedRanks(const treeBranches &tree, const treeBranch &branch, std::vector<int> *ranks) {
  ranks->clear();
  for (int r = 0; r < tree.leaves; r++) {
    bool below = r >= branch.lo && r < branch.hi;
    if (below == branch.lowerListed) ranks->push_back(r);
  }
}
