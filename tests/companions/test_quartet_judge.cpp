// The quartet judge against walks up the father chains: leaf ranks, meeting
// depths and pairings on random pre-order trees (binary, with polytomies, with
// unary nodes), and the arrays it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "companions/chain_walks.h"
#include "companions/quartet_judge.h"

namespace {

// What kind of random tree to grow.
struct treeShape {
  const char *name;
  int maxSons;      // 2 for a binary tree
  int unaryChance;  // in percent: a node with one son above a subtree
};

const treeShape kShapes[] = {
    {"binary", 2, 0},
    {"polytomies", 6, 0},
    {"polytomies and unary nodes", 5, 15},
};

// Appends to *fathers, in pre-order, a subtree with `leaves` leaves whose root
// has father `father`.
void grow(int father, int leaves, const treeShape &shape, std::mt19937 &gen,
          std::vector<int> *fathers) {
  int node = (int)fathers->size();
  fathers->push_back(father);
  if ((int)(gen() % 100) < shape.unaryChance) {
    grow(node, leaves, shape, gen, fathers);
    return;
  }
  if (leaves == 1) return;
  int most = std::min(shape.maxSons, leaves);
  int sons = 2 + (int)(gen() % (unsigned)(most - 1));
  // Cut 1..leaves-1 at sons-1 distinct places.
  std::vector<int> cuts;
  for (int k = 1; k < leaves; k++) cuts.push_back(k);
  std::shuffle(cuts.begin(), cuts.end(), gen);
  cuts.resize((size_t)(sons - 1));
  cuts.push_back(0);
  cuts.push_back(leaves);
  std::sort(cuts.begin(), cuts.end());
  for (size_t k = 0; k + 1 < cuts.size(); k++)
    grow(node, cuts[k + 1] - cuts[k], shape, gen, fathers);
}

struct randomTree {
  std::string name;  // for failure messages
  std::vector<int> fathers;
  std::vector<int> leafNodes;  // the leaves in pre-order
  std::vector<int> depth;
};

// Trees of each shape with 2..60 leaves, two of each size.
std::vector<randomTree> randomTrees() {
  std::mt19937 gen(2024);
  std::vector<randomTree> trees;
  for (const treeShape &shape : kShapes)
    for (int leaves = 2; leaves <= 60; leaves++)
      for (int copy = 0; copy < 2; copy++) {
        randomTree t;
        t.name = std::string(shape.name) + ", " + std::to_string(leaves) + " leaves, copy " +
                 std::to_string(copy);
        grow(-1, leaves, shape, gen, &t.fathers);
        std::vector<int> sons(t.fathers.size(), 0);
        t.depth.assign(t.fathers.size(), 0);
        for (size_t i = 1; i < t.fathers.size(); i++) {
          sons[(size_t)t.fathers[i]]++;
          t.depth[i] = t.depth[(size_t)t.fathers[i]] + 1;
        }
        for (size_t i = 0; i < t.fathers.size(); i++)
          if (sons[i] == 0) t.leafNodes.push_back((int)i);
        trees.push_back(t);
      }
  return trees;
}

// The pairing of four distinct leaves by ranks, found by walking the tree.
int pairingByWalks(const randomTree &t, const int r[4]) {
  int node[4];
  for (int k = 0; k < 4; k++) node[k] = t.leafNodes[(size_t)r[k]];
  return pairingByPaths(t.fathers, t.depth, node);
}

int lcaDepthByWalk(const randomTree &t, int a, int b) {
  std::vector<int> path = pathBetween(t.fathers, t.depth, a, b);
  int least = t.depth[(size_t)path[0]];
  for (int x : path) least = std::min(least, t.depth[(size_t)x]);
  return least;
}

}  // namespace

TEST(buildQuartetJudge, RanksTheLeavesInPreOrder) {
  for (const randomTree &t : randomTrees()) {
    SCOPED_TRACE(t.name);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(t.fathers.data(), (int)t.fathers.size(), &judge));
    EXPECT_EQ(judge.leaves, (int)t.leafNodes.size());
    EXPECT_EQ(judge.nodeOfRank, t.leafNodes);
    std::vector<int> rankOfNode(t.fathers.size(), -1);
    for (size_t k = 0; k < t.leafNodes.size(); k++) rankOfNode[(size_t)t.leafNodes[k]] = (int)k;
    EXPECT_EQ(judge.rankOfNode, rankOfNode);
  }
  // A lone leaf, and a root with one son that is a leaf.
  for (const std::vector<int> &fathers : {std::vector<int>{-1}, std::vector<int>{-1, 0}}) {
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(fathers.data(), (int)fathers.size(), &judge));
    EXPECT_EQ(judge.leaves, 1);
    EXPECT_EQ(judge.nodeOfRank, std::vector<int>{(int)fathers.size() - 1});
  }
}

TEST(buildQuartetJudge, RefusesArraysThatAreNotPreOrderTrees) {
  struct refusal {
    const char *what;
    std::vector<int> fathers;
  };
  const refusal cases[] = {
      {"no node", {}},
      {"a root with a father", {0, 0, 0}},
      {"a second root", {-1, 0, -1}},
      {"a father below -1", {-1, 0, -2}},
      {"a node its own father", {-1, 0, 2}},
      {"a father after the node", {-1, 2, 0}},
      // Node 1's subtree ended when node 2 came under the root.
      {"a father off the root path", {-1, 0, 0, 1}},
      {"a father off the root path, deeper", {-1, 0, 1, 1, 0, 2}},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    quartetJudge judge;
    judge.leaves = -7;
    judge.nodeOfRank = {42};
    EXPECT_FALSE(buildQuartetJudge(c.fathers.data(), (int)c.fathers.size(), &judge));
    EXPECT_EQ(judge.leaves, -7) << "nothing is built";
    EXPECT_EQ(judge.nodeOfRank, std::vector<int>{42});
  }
}

TEST(meetingDepth, IsTheDepthOfTheLowestCommonAncestor) {
  for (const randomTree &t : randomTrees()) {
    SCOPED_TRACE(t.name);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(t.fathers.data(), (int)t.fathers.size(), &judge));
    int leaves = (int)t.leafNodes.size();
    for (int i = 0; i < leaves; i++)
      for (int j = 0; j < leaves; j++) {
        if (i == j) continue;
        ASSERT_EQ(meetingDepth(&judge, i, j),
                  lcaDepthByWalk(t, t.leafNodes[(size_t)i], t.leafNodes[(size_t)j]))
            << "ranks " << i << " " << j;
      }
  }
}

// Every 4-set of the smaller trees and a few thousand of the larger ones, each
// in a random order, so that all three pairings and the unresolved case come
// up at each place.
TEST(quartetPairing, AgreesWithDisjointPathsOnRandomTrees) {
  std::mt19937 gen(77);
  int seen[4] = {0, 0, 0, 0};  // unresolved, then pairings 0, 1, 2
  for (const randomTree &t : randomTrees()) {
    int leaves = (int)t.leafNodes.size();
    if (leaves < 4) continue;
    SCOPED_TRACE(t.name);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(t.fathers.data(), (int)t.fathers.size(), &judge));
    std::vector<std::vector<int>> sets;
    if (leaves <= 12) {
      for (int a = 0; a < leaves; a++)
        for (int b = a + 1; b < leaves; b++)
          for (int c = b + 1; c < leaves; c++)
            for (int d = c + 1; d < leaves; d++) sets.push_back({a, b, c, d});
    } else {
      std::vector<int> all(leaves);
      for (int k = 0; k < leaves; k++) all[(size_t)k] = k;
      for (int n = 0; n < 3000; n++) {
        std::shuffle(all.begin(), all.end(), gen);
        sets.push_back({all[0], all[1], all[2], all[3]});
      }
    }
    for (std::vector<int> &set : sets) {
      std::shuffle(set.begin(), set.end(), gen);
      int expected = pairingByWalks(t, set.data());
      ASSERT_EQ(quartetPairing(&judge, set.data()), expected)
          << "ranks " << set[0] << " " << set[1] << " " << set[2] << " " << set[3];
      seen[expected + 1]++;
    }
  }
  for (int k = 0; k < 4; k++) EXPECT_GT(seen[k], 1000) << "outcome " << k - 1 << " came up";
}
