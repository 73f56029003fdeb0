#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/tree_branches.h"

namespace {

// The unrooted tree of a father array, found by brute force: one-son nodes and
// a two-son root are dissolved into the branch through them, so every node
// left is a leaf or has three neighbours or more.
struct unrootedTree {
  std::vector<std::set<int>> next;  // neighbours of each kept node; empty for dissolved ones
  std::vector<int> rankOfNode;      // -1 for an internal node
};

unrootedTree unrootedOf(const std::vector<int> &father) {
  int count = (int)father.size();
  unrootedTree t;
  t.next.assign((size_t)count, {});
  t.rankOfNode.assign((size_t)count, -1);
  std::vector<std::set<int>> all((size_t)count);
  for (int i = 1; i < count; i++) {
    all[(size_t)i].insert(father[(size_t)i]);
    all[(size_t)father[(size_t)i]].insert(i);
  }
  std::vector<int> sons((size_t)count, 0);
  for (int i = 1; i < count; i++) sons[(size_t)father[(size_t)i]]++;
  int rank = 0;
  for (int i = 0; i < count; i++)
    if (sons[(size_t)i] == 0) t.rankOfNode[(size_t)i] = rank++;
  // Dissolve every node of exactly two neighbours (and a root of one).
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < count; i++) {
      if (t.rankOfNode[(size_t)i] >= 0) continue;
      std::set<int> &n = all[(size_t)i];
      if (n.size() == 2) {
        int a = *n.begin(), b = *n.rbegin();
        all[(size_t)a].erase(i);
        all[(size_t)b].erase(i);
        all[(size_t)a].insert(b);
        all[(size_t)b].insert(a);
        n.clear();
        changed = true;
      } else if (n.size() == 1) {
        all[(size_t)*n.begin()].erase(i);
        n.clear();
        changed = true;
      }
    }
  }
  t.next = all;
  return t;
}

// The leaf ranks reached from `from` without passing `avoid`.
std::set<int> reach(const unrootedTree &t, int from, int avoid) {
  std::set<int> ranks;
  std::vector<std::pair<int, int>> stack = {{from, avoid}};
  while (!stack.empty()) {
    auto [node, back] = stack.back();
    stack.pop_back();
    if (t.rankOfNode[(size_t)node] >= 0) ranks.insert(t.rankOfNode[(size_t)node]);
    for (int n : t.next[(size_t)node])
      if (n != back) stack.push_back({n, node});
  }
  return ranks;
}

// A branch as brute force sees it: the quadrants at each end.
using quadrantSets = std::vector<std::set<int>>;

// Every internal branch of the tree: the quadrants at its two ends, the end
// holding rank 0 second.
std::vector<std::pair<quadrantSets, quadrantSets>> branchesByReach(const std::vector<int> &father) {
  unrootedTree t = unrootedOf(father);
  std::vector<std::pair<quadrantSets, quadrantSets>> out;
  for (int u = 0; u < (int)father.size(); u++)
    for (int v : t.next[(size_t)u]) {
      if (v < u || t.next[(size_t)u].size() < 3 || t.next[(size_t)v].size() < 3) continue;
      if (t.rankOfNode[(size_t)u] >= 0 || t.rankOfNode[(size_t)v] >= 0) continue;
      quadrantSets atU, atV;
      for (int w : t.next[(size_t)u])
        if (w != v) atU.push_back(reach(t, w, u));
      for (int w : t.next[(size_t)v])
        if (w != u) atV.push_back(reach(t, w, v));
      auto holdsZero = [](const quadrantSets &q) {
        for (const std::set<int> &s : q)
          if (s.count(0)) return true;
        return false;
      };
      if (holdsZero(atU)) std::swap(atU, atV);
      out.push_back({atU, atV});
    }
  return out;
}

const treeKind kKinds[] = {
    {"binary, two-son root", 2, false, true},
    {"binary, three-son root", 3, false, false},
    {"polytomies", 5, false, false},
    {"polytomies, one-son nodes, two-son root", 4, true, true},
    {"stars", 0, true, false},
};

TEST(FindTreeBranches, QuadrantsAreTheComponentsAroundEveryInternalBranch) {
  std::mt19937 rng(17);
  for (const treeKind &kind : kKinds)
    for (int round = 0; round < 60; round++) {
      int leaves = 1 + (int)(rng() % 25);
      std::vector<int> father = randomTree(&rng, leaves, kind);
      treeBranches tree;
      findTreeBranches(father.data(), (int)father.size(), &tree);
      ASSERT_EQ(tree.leaves, leaves);
      auto expected = branchesByReach(father);
      ASSERT_EQ(tree.branches.size(), expected.size()) << kind.name << " round " << round;

      std::set<std::pair<quadrantSets, quadrantSets>> seen;
      for (size_t b = 0; b < tree.branches.size(); b++) {
        const treeBranch &br = tree.branches[b];
        int quadrants = br.listed + br.other;
        quadrantSets listed((size_t)br.listed), other((size_t)br.other);
        for (int r = 0; r < leaves; r++) {
          int q = quadrantOfRank(br, r);
          ASSERT_GE(q, 0);
          ASSERT_LT(q, quadrants);
          (q < br.listed ? listed[(size_t)q] : other[(size_t)(q - br.listed)]).insert(r);
        }
        for (int q = 0; q < quadrants; q++) {
          const std::set<int> &s =
              q < br.listed ? listed[(size_t)q] : other[(size_t)(q - br.listed)];
          EXPECT_EQ((int)s.size(), br.quadrantSize[(size_t)q]);
          // Numbered by lowest rank within each side.
          if (q != 0 && q != br.listed) {
            const std::set<int> &before =
                q - 1 < br.listed ? listed[(size_t)q - 1] : other[(size_t)(q - 1 - br.listed)];
            EXPECT_LT(*before.begin(), *s.begin());
          }
        }
        // The listed side is the smaller one; on a tie, the one without rank 0.
        size_t listedLeaves = 0, otherLeaves = 0;
        for (auto &s : listed) listedLeaves += s.size();
        for (auto &s : other) otherLeaves += s.size();
        bool listedHoldsZero = quadrantOfRank(br, 0) < br.listed;
        EXPECT_TRUE(listedLeaves < otherLeaves ||
                    (listedLeaves == otherLeaves && !listedHoldsZero));
        // The lower side is the ranks lo..hi-1.
        for (int r = 0; r < leaves; r++)
          EXPECT_EQ(r >= br.lo && r < br.hi, (quadrantOfRank(br, r) < br.listed) == br.lowerListed);
        std::vector<int> ranks;
        listedRanks(tree, br, &ranks);
        EXPECT_EQ(ranks.size(), listedLeaves);
        EXPECT_EQ(tree.branchAt[(size_t)br.node], (int)b);
        if (br.partner >= 0) {
          EXPECT_EQ(tree.branchAt[(size_t)br.partner], (int)b);
        }

        quadrantSets zeroFree = listedHoldsZero ? other : listed;
        quadrantSets withZero = listedHoldsZero ? listed : other;
        seen.insert({zeroFree, withZero});
      }
      for (const auto &want : expected) {
        quadrantSets a = want.first, b = want.second;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        bool found = false;
        for (auto got : seen) {
          std::sort(got.first.begin(), got.first.end());
          std::sort(got.second.begin(), got.second.end());
          found = found || (got.first == a && got.second == b);
        }
        EXPECT_TRUE(found) << kind.name << " round " << round;
      }
    }
}

}  // namespace
