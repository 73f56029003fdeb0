// The quartet judge against walks up the father chains: leaf ranks, meeting
// depths, meeting nodes and pairings on random pre-order trees (binary, with polytomies, with
// unary nodes), and the arrays it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "companions/quartet_judge.h"
#include "companions/random_trees.h"

namespace {

const treeKind kKinds[] = {
    {"binary", 2, false, false},
    {"polytomies", 6, false, false},
    {"polytomies and unary nodes", 5, true, false},
};

struct judgeCase {
  std::string name;  // for failure messages
  chainTree c;
};

// Trees of each kind with 2..60 leaves, two of each size.
std::vector<judgeCase> randomTrees() {
  std::mt19937 gen(2024);
  std::vector<judgeCase> trees;
  for (const treeKind &kind : kKinds)
    for (int leaves = 2; leaves <= 60; leaves++)
      for (int copy = 0; copy < 2; copy++)
        trees.push_back({std::string(kind.name) + ", " + std::to_string(leaves) + " leaves, copy " +
                             std::to_string(copy),
                         chainsOf(randomTree(&gen, leaves, kind))});
  return trees;
}

// The shallowest node on the path between nodes a and b.
int lcaByWalk(const chainTree &t, int a, int b) {
  std::vector<int> path = pathBetween(t, a, b);
  int lca = path[0];
  for (int x : path)
    if (t.depth[(size_t)x] < t.depth[(size_t)lca]) lca = x;
  return lca;
}

int lcaDepthByWalk(const chainTree &t, int a, int b) { return t.depth[(size_t)lcaByWalk(t, a, b)]; }

}  // namespace

TEST(buildQuartetJudge, RanksTheLeavesInPreOrder) {
  for (const judgeCase &t : randomTrees()) {
    SCOPED_TRACE(t.name);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(t.c.father.data(), (int)t.c.father.size(), &judge));
    EXPECT_EQ(judge.leaves, (int)t.c.leafNode.size());
    EXPECT_EQ(judge.nodeOfRank, t.c.leafNode);
    std::vector<int> rankOfNode(t.c.father.size(), -1);
    for (size_t k = 0; k < t.c.leafNode.size(); k++) rankOfNode[(size_t)t.c.leafNode[k]] = (int)k;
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

// Unary nodes make the depth differ from the count of nodes with sons above,
// and polytomies give runs of leaves whose neighbours tie at the least depth.
TEST(meetingDepthAndNode, AreThoseOfTheLowestCommonAncestor) {
  for (const judgeCase &t : randomTrees()) {
    SCOPED_TRACE(t.name);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(t.c.father.data(), (int)t.c.father.size(), &judge));
    int leaves = (int)t.c.leafNode.size();
    for (int i = 0; i < leaves; i++)
      for (int j = 0; j < leaves; j++) {
        if (i == j) continue;
        int a = t.c.leafNode[(size_t)i], b = t.c.leafNode[(size_t)j];
        ASSERT_EQ(meetingDepth(&judge, i, j), lcaDepthByWalk(t.c, a, b)) << "ranks " << i << " " << j;
        ASSERT_EQ(meetingNode(&judge, i, j), lcaByWalk(t.c, a, b)) << "ranks " << i << " " << j;
      }
  }
}

// Every 4-set of the smaller trees and a few thousand of the larger ones, each
// in a random order, so that all three pairings and the unresolved case come
// up at each place.
TEST(quartetPairing, AgreesWithDisjointPathsOnRandomTrees) {
  std::mt19937 gen(77);
  int seen[4] = {0, 0, 0, 0};  // unresolved, then pairings 0, 1, 2
  for (const judgeCase &t : randomTrees()) {
    int leaves = (int)t.c.leafNode.size();
    if (leaves < 4) continue;
    SCOPED_TRACE(t.name);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(t.c.father.data(), (int)t.c.father.size(), &judge));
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
      int expected = pairingOfRanks(t.c, set.data());
      ASSERT_EQ(quartetPairing(&judge, set.data()), expected)
          << "ranks " << set[0] << " " << set[1] << " " << set[2] << " " << set[3];
      seen[expected + 1]++;
    }
  }
  for (int k = 0; k < 4; k++) EXPECT_GT(seen[k], 1000) << "outcome " << k - 1 << " came up";
}
