// Splits as bit sets over the leaf ranks of the tree being supported: each
// replicate's splits go into a hash set once, in the form that leaves out
// the lowest rank it holds, and every branch of the tree is looked up there.
#include "genetrees/bootstrap_support.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// The leaf rank of every label of `tree`.
std::unordered_map<std::string, int> ranksOfLabels(const nameTree &tree,
                                                   const treeBranches &branches) {
  // Turns nodeOfRank round, so that a replicate's leaves, known by label, find their bit. If a
  // label occurs twice, the higher rank stays.
  std::unordered_map<std::string, int> rankOf;
  for (int r = 0; r < branches.leaves; r++)
    rankOf[tree.nodes[(size_t)branches.nodeOfRank[(size_t)r]].label] = r;
  return rankOf;
}

int bitCount(const uint64_t *bits, size_t words) {
  int count = 0;
  for (size_t w = 0; w < words; w++) count += __builtin_popcountll(bits[w]);
  return count;
}

// The side `side` of a split of `taxa` (both restricted to taxa) in the form
// without the anchor rank: the side itself, or its complement in taxa.
std::string splitKey(const uint64_t *side, const uint64_t *taxa, size_t words, int anchor) {
  std::string key(words * sizeof(uint64_t), '\0');
  // A split can be named by either of its sides; taking the one without the anchor gives both the
  // same key. With taxa 1111 and anchor 0, the sides 0011 and 1100 both become 1100.
  bool flip = (side[(size_t)anchor / 64] >> (anchor % 64)) & 1;
  for (size_t w = 0; w < words; w++) {
    uint64_t word = flip ? taxa[w] & ~side[w] : side[w] & taxa[w];
    for (size_t k = 0; k < sizeof(uint64_t); k++) key[w * 8 + k] = (char)(word >> (8 * k));
  }
  return key;
}

}  // namespace

// Both trees' splits are cut down to the leaves they share before they are compared, so a
// replicate may lack some of the tree's leaves or hold others. A replicate adds at most one to
// each branch.
void countBranchReturns(const nameTree &tree, const treeBranches &branches,
                        const std::vector<nameTree> &replicates, std::vector<int> *returns) {
  returns->assign(branches.branches.size(), 0);
  std::unordered_map<std::string, int> rankOf = ranksOfLabels(tree, branches);
  // Rounds up to whole words: 64 leaves take one word, 65 take two. Rank 70 is bit 6 of word 1.
  size_t words = ((size_t)branches.leaves + 63) / 64;
  // The lower side of every branch.
  std::vector<uint64_t> lower(branches.branches.size() * words, 0);
  for (size_t b = 0; b < branches.branches.size(); b++)
    for (int r = branches.branches[b].lo; r < branches.branches[b].hi; r++)
      lower[b * words + (size_t)r / 64] |= (uint64_t)1 << (r % 64);

  std::vector<uint64_t> below, side(words);
  std::unordered_set<std::string> splits;
  for (const nameTree &replicate : replicates) {
    size_t count = replicate.nodes.size();
    if (count == 0) continue;
    below.assign(count * words, 0);
    for (size_t i = 0; i < count; i++) {
      const nameNode &node = replicate.nodes[i];
      if (node.sons != 0) continue;
      auto at = rankOf.find(node.label);
      // A leaf whose label the tree lacks sets no bit, and so drops out of every set above it.
      if (at != rankOf.end())
        below[i * words + (size_t)at->second / 64] |= (uint64_t)1 << (at->second % 64);
    }
    // Needs each father stored before its sons: going backwards, a node's set is complete when it
    // is added to its father's. Node 0, the root, ends up with all the shared leaves.
    for (size_t i = count - 1; i > 0; i--) {
      size_t father = (size_t)replicate.nodes[i].father;
      for (size_t w = 0; w < words; w++) below[father * words + w] |= below[i * words + w];
    }
    const uint64_t *taxa = below.data();
    int held = bitCount(taxa, words);
    // A split with two leaves on each side needs four. This also guarantees a set bit, which the
    // search for the anchor relies on to stop.
    if (held < 4) continue;
    int anchor = 0;
    while (!((taxa[(size_t)anchor / 64] >> (anchor % 64)) & 1)) anchor++;
    // The anchor depends on the replicate's taxa, so keys of different replicates must not meet in
    // one set.
    splits.clear();
    for (size_t i = 1; i < count; i++) {
      int size = bitCount(&below[i * words], words);
      // Sides of fewer than two leaves are left out. Nodes that give the same split, such as the
      // two sons of a root, leave one key.
      if (size >= 2 && held - size >= 2)
        splits.insert(splitKey(&below[i * words], taxa, words, anchor));
    }
    for (size_t b = 0; b < branches.branches.size(); b++) {
      // Different branches can shrink to the same split here; each is then counted.
      for (size_t w = 0; w < words; w++) side[w] = lower[b * words + w] & taxa[w];
      int size = bitCount(side.data(), words);
      if (size >= 2 && held - size >= 2 && splits.count(splitKey(side.data(), taxa, words, anchor)))
        (*returns)[b]++;
    }
  }
}

// Finds the returns directly from sets of labels, without ranks, bits or hashing. It compares
// every branch with the nodes of every replicate, so it costs far more than countBranchReturns on
// large trees.
void countBranchReturnsBySets(const nameTree &tree, const treeBranches &branches,
                              const std::vector<nameTree> &replicates, std::vector<int> *returns) {
  typedef std::set<std::string> labels;
  returns->assign(branches.branches.size(), 0);
  labels all;
  for (const nameNode &node : tree.nodes)
    if (node.sons == 0) all.insert(node.label);
  std::vector<labels> sides(branches.branches.size());
  for (size_t b = 0; b < branches.branches.size(); b++)
    for (int r = branches.branches[b].lo; r < branches.branches[b].hi; r++)
      sides[b].insert(tree.nodes[(size_t)branches.nodeOfRank[(size_t)r]].label);
  auto within = [](const labels &a, const labels &b) {
    labels both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                          std::inserter(both, both.begin()));
    return both;
  };
  auto without = [](const labels &a, const labels &b) {
    labels rest;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.begin()));
    return rest;
  };
  for (const nameTree &replicate : replicates) {
    // The labels below every node, from the leaves up.
    std::vector<labels> under(replicate.nodes.size());
    // The test comes before the decrement, so the unsigned index runs from the last node down to 0
    // without wrapping.
    for (size_t i = replicate.nodes.size(); i-- > 0;) {
      if (replicate.nodes[i].sons == 0 && all.count(replicate.nodes[i].label))
        under[i].insert(replicate.nodes[i].label);
      if (i > 0) {
        labels &up = under[(size_t)replicate.nodes[i].father];
        up.insert(under[i].begin(), under[i].end());
      }
    }
    // An empty replicate has no under[0] to take the taxa from.
    if (replicate.nodes.empty()) continue;
    const labels &taxa = under[0];
    for (size_t b = 0; b < branches.branches.size(); b++) {
      labels a = within(sides[b], taxa), rest = without(taxa, a);
      if (a.size() < 2 || rest.size() < 2) continue;
      bool held = false;
      // Where the replicate's root lies decides which side of the split is below a node, so both
      // sides are tried.
      for (size_t i = 1; i < replicate.nodes.size() && !held; i++)
        held = under[i] == a || under[i] == rest;
      if (held) (*returns)[b]++;
    }
  }
}

int bootstrapPercent(long long returns, long long replicates) {
  // Rounds to the nearest percent in whole numbers, halves up: 1 of 8 is 12.5 and gives (200 + 8)
  // / 16 = 13. The replicates must be above zero.
  return (int)((200 * returns + replicates) / (2 * replicates));
}
