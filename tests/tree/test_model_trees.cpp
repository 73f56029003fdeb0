// Model trees, ancestor marks and the two distances: the shapes and ids of the
// model trees and their draws, the marks left behind, the exact lines of the
// length walk, and every distance against father-chain arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <utility>

#include "base/rand_int.h"
#include "base/random_draws.h"
#include "tree/model_test_util.h"
#include "tree/model_trees.h"
#include "tree/tree_test_util.h"

namespace {

struct modelTree {
  std::vector<treeNode *> leaves;
  treeNode *root;
  int counter;
};

// A model tree over 0..last from a counter at `start`.
modelTree makeModel(int last, int mode, int start = 0) {
  modelTree m{std::vector<treeNode *>(last + 2, nullptr), nullptr, start};
  m.root = make_tree(0, last, mode, &m.counter, m.leaves.data());
  return m;
}

// Leaves in the order they are written.
std::vector<int> writtenLeaves(treeNode *root) {
  std::vector<int> vals;
  for (treeNode *node : allNodes(root))
    if (node->son == nullptr) vals.push_back(node->val);
  return vals;
}

// Gives the edge above the node with id k the length 2^(k mod 20), so every
// path sum is a whole number far below 2^53 and sums compare exactly.
void powerLengths(treeNode *root) {
  for (treeNode *node : allNodes(root)) node->len = (float)(1 << (node->id % 20));
}

}  // namespace

TEST(randInt, OneDrawModuloTheBoundAndNoDrawForABoundOfZeroOrLess) {
  seedRandom(7);
  int first = nextRandom(), second = nextRandom();
  seedRandom(7);
  EXPECT_EQ(randInt(1000), first % 1000);
  EXPECT_EQ(nextRandom(), second) << "one call draws once";
  for (int bound : {0, -3}) {
    SCOPED_TRACE(bound);
    EXPECT_EXIT(
        (STDOUT_TO_STDERR(), randInt(bound)), testing::ExitedWithCode(8),
        "^ERROR ERROR: randInt needs a positive bound, not " + std::to_string(bound) + "\n$");
  }
}

TEST(make_tree, BalancedShapesIdsAndCounter) {
  struct shapeCase {
    int first, last, start;
    const char *expected;  // written with ids
    int counterEnd;
  };
  const shapeCase cases[] = {
      {0, 3, 0, "((0#2,1#3)#1,(2#5,3#6)#4)#0", 7},
      // An odd count gives the first part the extra species.
      {0, 4, 0, "(((0#3,1#4)#2,2#5)#1,(3#7,4#8)#6)#0", 9},
      {5, 5, 0, "5#0", 1},
      {0, 1, 10, "(0#11,1#12)#10", 13},
      {2, 7, 0, "(((2#3,3#4)#2,4#5)#1,((5#8,6#9)#7,7#10)#6)#0", 11},
  };
  for (const shapeCase &c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<treeNode *> leaves(c.last + 1, nullptr);
    int counter = c.start;
    treeNode *root = make_tree(c.first, c.last, 0, &counter, leaves.data());
    EXPECT_EQ(withIds(root), c.expected);
    EXPECT_EQ(counter, c.counterEnd);
    EXPECT_TRUE(linksHold(root));
    for (int s = 0; s <= c.last; s++) {
      if (s < c.first) {
        EXPECT_EQ(leaves[s], nullptr);
      } else {
        ASSERT_NE(leaves[s], nullptr);
        EXPECT_EQ(leaves[s]->val, s);
        EXPECT_EQ(leaves[s]->son, nullptr);
      }
    }
    for (treeNode *node : allNodes(root)) {
      EXPECT_EQ(node->len, 0.0f);
      EXPECT_EQ(node->dist, 0.0);
      if (node->son != nullptr) {
        EXPECT_EQ(node->val, -1);
      }
    }
  }
}

TEST(make_tree, LastBelowFirstIsOneInternalNodeAndNegativeIdsAreRefused) {
  treeNode *sentinel = leaf(9, 99);
  std::vector<treeNode *> leaves(4, sentinel);
  int counter = 3;
  treeNode *node = make_tree(3, 2, 1, &counter, leaves.data());
  EXPECT_EQ(node->val, -1);
  EXPECT_EQ(node->son, nullptr);
  EXPECT_EQ(node->id, 3);
  EXPECT_EQ(counter, 4);
  for (treeNode *entry : leaves) EXPECT_EQ(entry, sentinel);
  EXPECT_EQ(make_tree(-1, -3, 0, &counter, leaves.data())->son, nullptr);

  EXPECT_EXIT((STDOUT_TO_STDERR(), make_tree(-2, 3, 0, &counter, leaves.data())),
              testing::ExitedWithCode(8),
              "^ERROR ERROR: a model tree needs species ids of 0 or more, not -2\n$");
}

// The random mode draws once per internal node, the node's own draw before
// its subtrees', and splits at first + draw % (last - first).
TEST(make_tree, RandomModeDrawsInPreOrder) {
  for (unsigned seed : {1u, 2u, 3u, 99u}) {
    for (int last : {1, 2, 7, 40}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", 0.." << last);
      seedRandom(seed);
      std::vector<int> draws;
      for (int k = 0; k < last + 1; k++) draws.push_back(nextRandom());
      seedRandom(seed);
      modelTree m = makeModel(last, 1);
      EXPECT_EQ(nextRandom(), draws[last]) << "one draw per internal node";

      std::vector<treeNode *> nodes = allNodes(m.root);
      ASSERT_EQ(nodes.size(), (size_t)(2 * last + 1));
      std::vector<int> sorted(last + 1);
      for (int s = 0; s <= last; s++) sorted[s] = s;
      EXPECT_EQ(writtenLeaves(m.root), sorted);
      size_t nextDraw = 0;
      for (size_t k = 0; k < nodes.size(); k++) {
        treeNode *node = nodes[k];
        EXPECT_EQ(node->id, (int)k) << "ids in pre-order";
        if (node->son == nullptr) continue;
        ASSERT_NE(node->son->brother, nullptr);
        ASSERT_EQ(node->son->brother->brother, nullptr);
        std::vector<int> low = writtenLeaves(node->son);
        std::vector<int> high = writtenLeaves(node->son->brother);
        int span = (int)(low.size() + high.size()) - 1;
        EXPECT_EQ((int)low.size() - 1, draws[nextDraw++] % span);
      }
    }
  }
}

TEST(mark_parent, MarksToTheFirstMarkAndClearsToTheRoot) {
  int counter = 0;
  treeNode *root = buildTree("(((0,1),2),3)", &counter);
  treeNode *low = root->son->son;  // over 0 and 1
  treeNode *middle = low->father;

  EXPECT_EQ(mark_parent(low, 0, 0), 2) << "to the root";
  EXPECT_EQ(low->val, 0);
  EXPECT_EQ(root->val, 0);
  // 0 is a mark: the walk stops at once and changes nothing.
  EXPECT_EQ(mark_parent(middle, 7, 5), 5);
  EXPECT_EQ(middle->val, 0);
  EXPECT_EQ(mark_parent(middle, -1, 0), 1) << "clearing never stops early";
  EXPECT_EQ(root->val, -1);
  EXPECT_EQ(middle->val, -1);
  EXPECT_EQ(low->val, 0) << "below the start";

  EXPECT_EQ(captureStdout([] { EXPECT_EQ(mark_parent(nullptr, 3, 0), -1); }), "invalid tree\n");
}

TEST(lca, FathersOfTheLeavesMeetAndTheMarksAreCleared) {
  modelTree m = makeModel(4, 0);  // (((0,1),2),(3,4)), ids as in the shape test
  struct lcaCase {
    int i, j, expectedId;
  };
  const lcaCase cases[] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {2, 1, 1}, {0, 3, 0},
                           {4, 2, 0}, {3, 4, 6}, {1, 1, 2}, {2, 2, 1}};
  for (const lcaCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << ", " << c.j);
    treeNode *found = nullptr;
    std::string out = captureStdout([&] { found = lca(c.i, c.j, m.leaves.data()); });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, c.expectedId);
    EXPECT_TRUE(noAncestorMarks(m.root));
    EXPECT_EQ(out, "\nfather of leaf " + std::to_string(c.i) + " with id " +
                       std::to_string(m.leaves[c.i]->id) + ", and of leaf " + std::to_string(c.j) +
                       " with id " + std::to_string(m.leaves[c.j]->id) + " is node with id " +
                       std::to_string(c.expectedId) + "\n");
  }
}

// Ids without a leaf and a tree that is one lone leaf end the process with a
// message; equal ids in the distance queries are answered before the table is
// read.
TEST(table_leaf, MissingLeavesAndLoneLeavesEndTheProcess) {
  modelTree m = makeModel(3, 0);
  std::vector<treeNode *> lone(3, nullptr);
  int counter = 0;
  make_tree(2, 2, 0, &counter, lone.data());
  treeNode **tree = m.leaves.data();
  treeNode **single = lone.data();
  const std::string noLeaf = "^ERROR ERROR: species ",
                    noFather = "^ERROR ERROR: the leaf of species ";
  EXPECT_EXIT((STDOUT_TO_STDERR(), lca(0, 4, tree)), testing::ExitedWithCode(8),
              noLeaf + "4 has no leaf in the tree\n$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), topological_pairwise_dist(tree, -1, 2)),
              testing::ExitedWithCode(8), noLeaf + "-1 has no leaf in the tree\n$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), real_pairwise_dist(single, 2, 1)), testing::ExitedWithCode(8),
              noFather + "2 has no father, so it has no ancestor\n$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), lca(2, 2, single)), testing::ExitedWithCode(8),
              noFather + "2 has no father, so it has no ancestor\n$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), table_leaf(tree, (long)INT_MAX + 1)), testing::ExitedWithCode(8),
              noLeaf + "2147483648 has no leaf in the tree\n$");
  EXPECT_EQ(topological_pairwise_dist(single, 2, 2), -1);
  EXPECT_EQ(topological_pairwise_dist(single, 9, 9), -1);
  EXPECT_EQ(captureStdout([&] { EXPECT_EQ(real_pairwise_dist(single, 2, 2), 0.0); }), "");
}

TEST(topological_pairwise_dist, EdgeCountsOnTheBalancedTreeOfFour) {
  modelTree m = makeModel(3, 0);
  EXPECT_EQ(topological_pairwise_dist(m.leaves.data(), 0, 1), 2);
  EXPECT_EQ(topological_pairwise_dist(m.leaves.data(), 0, 3), 4);
  EXPECT_EQ(topological_pairwise_dist(m.leaves.data(), 3, 2), 2);
  EXPECT_EQ(topological_pairwise_dist(m.leaves.data(), 2, 2), -1);
}

TEST(topological_dist, ReadsStaleMarksWithoutUndefinedConversions) {
  modelTree m = makeModel(1, 0);
  treeNode *root = m.root;
  const double marks[] = {1e300, -1e300, NAN, 41.0};
  const int expected[] = {INT_MAX, INT_MIN, 0, 42};
  for (int k = 0; k < 4; k++) {
    root->dist = marks[k];
    EXPECT_EQ(topological_dist(root, 1), expected[k]);
  }
  // Leaves of two trees never meet: the walk clears the root and returns 0.
  std::vector<treeNode *> leaves(4, nullptr);
  int counter = 0;
  make_tree(0, 1, 0, &counter, leaves.data());
  make_tree(2, 3, 0, &counter, leaves.data());
  EXPECT_EQ(topological_pairwise_dist(leaves.data(), 0, 3), 0);
  captureStdout([&] { EXPECT_EQ(real_pairwise_dist(leaves.data(), 1, 2), 0.0); });
}

// The walk from the first leaf prints a line per node up to the root and a
// "returned 0" for each but the root; the walk from the second stops at the
// first marked node and hands the sum back down.
TEST(real_pairwise_dist, LinesOfTheTwoWalksInOrder) {
  modelTree m = makeModel(4, 0);  // (((0,1),2),(3,4))
  for (treeNode *node : allNodes(m.root)) node->len = (float)(1 << node->id);
  double sum = -5;
  std::string out = captureStdout([&] { sum = real_pairwise_dist(m.leaves.data(), 0, 3); });
  EXPECT_EQ(sum, 8 + 4 + 2 + 128 + 64);
  EXPECT_EQ(out,
            "\nsetting dist from leaf 0\n"
            "at node 2, dist =8.000000\n"
            "at node 1, dist =12.000000\n"
            "at node 0, dist =14.000000\n"
            "returned 0.000000\n"
            "returned 0.000000\n"
            "\nsetting dist from leaf 3\n"
            "at node 6, dist =128.000000\n"
            "at node 0, dist =192.000000\n"
            "found the lca with dist 14.000000. Returning 206.000000\n"
            "returned 206.000000\n"
            "dist returned    206.00000\n");
}

// Every ordered pair, in a shuffled order on one tree, against father-chain
// arithmetic and against the same query on a fresh copy of the tree; no node
// holds the cleared mark between queries.
TEST(pairwise_dist, AllPairsInAnyOrderMatchFreshTreesAndFatherChains) {
  std::mt19937 shuffle(5);
  for (unsigned seed : {1u, 2u, 3u}) {
    for (int mode : {0, 1}) {
      const int last = 23;
      seedRandom(seed);
      modelTree m = makeModel(last, mode);
      powerLengths(m.root);
      std::vector<std::pair<int, int>> pairs;
      for (int i = 0; i <= last; i++)
        for (int j = 0; j <= last; j++) pairs.push_back({i, j});
      std::shuffle(pairs.begin(), pairs.end(), shuffle);
      captureStdout([&] {
        for (size_t k = 0; k < pairs.size(); k++) {
          auto [i, j] = pairs[k];
          SCOPED_TRACE(testing::Message()
                       << "seed " << seed << " mode " << mode << ": " << i << ", " << j);
          int edges = i == j ? -1 : edgesBetween(m.leaves[i], m.leaves[j]);
          double length = i == j ? 0 : lengthBetween(m.leaves[i], m.leaves[j]);
          if (k % 2 == 0) {
            ASSERT_EQ(topological_pairwise_dist(m.leaves.data(), i, j), edges);
            ASSERT_EQ(real_pairwise_dist(m.leaves.data(), i, j), length);
          } else {
            ASSERT_EQ(real_pairwise_dist(m.leaves.data(), i, j), length);
            ASSERT_EQ(topological_pairwise_dist(m.leaves.data(), i, j), edges);
          }
          if (k % 97 == 0) {
            seedRandom(seed);
            modelTree fresh = makeModel(last, mode);
            powerLengths(fresh.root);
            ASSERT_EQ(topological_pairwise_dist(fresh.leaves.data(), i, j), edges);
            seedRandom(seed);
            fresh = makeModel(last, mode);
            powerLengths(fresh.root);
            ASSERT_EQ(real_pairwise_dist(fresh.leaves.data(), i, j), length);
          }
          for (treeNode *node : allNodes(m.root)) ASSERT_NE(node->dist, -1.0);
        }
      });
    }
  }
}
