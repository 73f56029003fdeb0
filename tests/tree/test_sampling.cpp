// Triplet and quartet sampling: chosen draws on small trees, the rejected
// draws, the unresolved triplets with their lines and exit code, and on random
// model trees every draw against the topology found from path lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>

#include "base/random_draws.h"
#include "tree/model_test_util.h"
#include "tree/model_trees.h"
#include "tree/sampling.h"
#include "tree/tree_test_util.h"

namespace {

struct sampleTree {
  std::vector<treeNode *> leaves;
  treeNode *root;
};

sampleTree model(int last, int mode) {
  sampleTree t{std::vector<treeNode *>(last + 1, nullptr), nullptr};
  int counter = 0;
  t.root = make_tree(0, last, mode, &counter, t.leaves.data());
  return t;
}

// A hand-written tree over 0..last with its leaf table.
sampleTree written(const char *text, int last) {
  sampleTree t{std::vector<treeNode *>(last + 1, nullptr), nullptr};
  int counter = 0;
  t.root = buildTree(text, &counter);
  for (treeNode *node : allNodes(t.root))
    if (node->son == nullptr) t.leaves[node->val] = node;
  return t;
}

// The outgroup of three leaves of a rooted tree: the one whose meeting with
// the other two lies highest.
long outgroupByDepth(const sampleTree &t, long a, long b, long c) {
  int ab = depthOf(meeting(t.leaves[a], t.leaves[b]));
  int bc = depthOf(meeting(t.leaves[b], t.leaves[c]));
  int ac = depthOf(meeting(t.leaves[a], t.leaves[c]));
  if (ab > bc && ab > ac) return c;
  if (bc > ab && bc > ac) return a;
  if (ac > ab && ac > bc) return b;
  return -1;
}

// The split a tree induces on four leaves, by path lengths: the pairing with
// the smallest sum of the two within-pair distances.  Returns the partner of
// `d`, or -1 when no pairing is strictly smallest.
long partnerByPathLengths(const sampleTree &t, long a, long b, long c, long d) {
  auto e = [&](long x, long y) { return edgesBetween(t.leaves[x], t.leaves[y]); };
  int withA = e(d, a) + e(b, c), withB = e(d, b) + e(a, c), withC = e(d, c) + e(a, b);
  if (withA < withB && withA < withC) return a;
  if (withB < withA && withB < withC) return b;
  if (withC < withA && withC < withB) return c;
  return -1;
}

}  // namespace

class sampling : public testing::Test {
 protected:
  void SetUp() override { seedRandom(1); }
};

TEST_F(sampling, QuartetDrawsOnTheBalancedTreeOfFour) {
  sampleTree t = model(3, 0);  // ((0,1),(2,3))
  struct drawCase {
    std::array<int, 4> draws;  // i, j, k, l
    std::array<long, 4> expected;
  };
  const drawCase cases[] = {
      {{0, 2, 3, 1}, {1, 0, 3, 2}},
      {{0, 1, 2, 3}, {3, 2, 1, 0}},
      {{3, 0, 1, 2}, {2, 3, 1, 0}},
      {{1, 3, 2, 0}, {0, 1, 2, 3}},
  };
  for (const drawCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.draws[0] << c.draws[1] << c.draws[2] << c.draws[3]);
    seedRandom(seedDrawing({c.draws.begin(), c.draws.end()}, 4));
    long quartet[4] = {-9, -9, -9, -9};
    EXPECT_EQ(genRandomQuartet(3, quartet, t.leaves.data()), 1);
    EXPECT_EQ(std::vector<long>(quartet, quartet + 4),
              std::vector<long>(c.expected.begin(), c.expected.end()));
    EXPECT_TRUE(noAncestorMarks(t.root));
  }
}

TEST_F(sampling, TripletDrawOnTheBalancedTreeOfFour) {
  sampleTree t = model(3, 0);
  seedRandom(seedDrawing({2, 0, 1}, 4));
  long triplet[3] = {-9, -9, -9};
  EXPECT_EQ(genRandomTriplet(3, triplet, t.leaves.data()), 1);
  EXPECT_EQ(std::vector<long>(triplet, triplet + 3), std::vector<long>({0, 1, 2}));
  EXPECT_TRUE(noAncestorMarks(t.root));
}

// A repeated species rejects the draw, untouched output; below three (four)
// species every triplet (quartet) draw repeats one.
TEST_F(sampling, RepeatedDrawsAreRejected) {
  sampleTree t = model(3, 0);
  seedRandom(seedDrawing({1, 2, 1, 0}, 4));
  long quartet[4] = {-9, -9, -9, -9};
  EXPECT_EQ(genRandomQuartet(3, quartet, t.leaves.data()), 0);
  seedRandom(seedDrawing({3, 3, 0}, 4));
  long triplet[3] = {-9, -9, -9};
  EXPECT_EQ(genRandomTriplet(3, triplet, t.leaves.data()), 0);
  for (long id : quartet) EXPECT_EQ(id, -9);
  for (long id : triplet) EXPECT_EQ(id, -9);

  for (int last : {0, 1, 2}) {
    sampleTree small = model(last, 0);
    for (int k = 0; k < 200; k++) {
      ASSERT_EQ(genRandomQuartet(last, quartet, small.leaves.data()), 0);
      if (last < 2) {
        ASSERT_EQ(genRandomTriplet(last, triplet, small.leaves.data()), 0);
      }
    }
  }
  EXPECT_EQ(find_triplet_outgroup(2, 2, 1, nullptr), -1) << "equal ids read no table";
}

TEST_F(sampling, LargestIdsWithoutARangeOfDrawsAreRefused) {
  sampleTree t = model(3, 0);
  long out[4];
  const std::string message =
      "^ERROR ERROR: species to draw run from 0 to a largest id n of 0 to 2147483646, not ";
  EXPECT_EXIT((STDOUT_TO_STDERR(), genRandomQuartet(-1, out, t.leaves.data())),
              testing::ExitedWithCode(8), message + "-1\n$");
  EXPECT_EXIT((STDOUT_TO_STDERR(), genRandomTriplet(INT_MAX, out, t.leaves.data())),
              testing::ExitedWithCode(8), message + "2147483647\n$");
  seedRandom(4);
  int next = nextRandom();
  seedRandom(4);
  childResult r = runChild([&] { genRandomTriplet(-7, out, t.leaves.data()); });
  EXPECT_EQ(r.exitCode, 8);
  EXPECT_EQ(nextRandom(), next) << "the refusal draws nothing";
}

// Three leaves of one node with three sons: the triplet is not resolved.
TEST_F(sampling, UnresolvedTripletsEndTheProcess) {
  sampleTree star = written("((0,1,2),3)", 3);
  EXPECT_EQ(
      captureStdout([&] { EXPECT_EQ(find_triplet_outgroup(0, 2, 1, star.leaves.data()), -1); }),
      "ERROR ERROR. such a rtiplet should NOT occur\n");
  EXPECT_TRUE(noAncestorMarks(star.root));
  EXPECT_EQ(find_triplet_outgroup(3, 2, 1, star.leaves.data()), 3);

  const std::string unresolved = "ERROR ERROR. such a rtiplet should NOT occur\n";
  struct failCase {
    std::vector<int> draws;
    bool quartet;
    std::string out;
  };
  const failCase cases[] = {
      {{2, 0, 1}, false, unresolved + "ERROR ERROR. invalid out1 -1\n"},
      {{0, 1, 2, 3}, true, unresolved + "ERROR ERROR. invalid out1 -1\n"},
      // First outgroup i: the second triplet is k, j, l.
      {{3, 0, 1, 2}, true, unresolved + "ERROR ERROR. invalid out2 -1\n"},
      // First outgroup j: the process ends without a line of its own.
      {{0, 3, 1, 2}, true, unresolved},
      // First outgroup k.
      {{0, 1, 3, 2}, true, unresolved + "ERROR ERROR. invalid out2 -1\n"},
  };
  for (const failCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.draws[0] << c.draws[1] << c.draws[2]);
    seedRandom(seedDrawing(c.draws, 4));
    childResult r = runChild([&] {
      long out[4];
      if (c.quartet)
        genRandomQuartet(3, out, star.leaves.data());
      else
        genRandomTriplet(3, out, star.leaves.data());
    });
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, c.out);
  }
}

// On random model trees, each draw's result against the topology found from
// depths and path lengths, the order rules of the written ids, and the marks
// cleared after every call.
TEST_F(sampling, DrawsOnRandomModelTreesGiveTheInducedTopologies) {
  int quartets = 0, triplets = 0;
  for (int mode : {0, 1}) {
    for (int last : {3, 5, 11, 30}) {
      seedRandom((unsigned)(last + mode * 100));
      sampleTree t = model(last, mode);
      for (unsigned seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE(testing::Message() << "0.." << last << " mode " << mode << " seed " << seed);
        seedRandom(seed);
        long d[4];
        for (long &x : d) x = nextRandom() % (last + 1);
        seedRandom(seed);
        long q[4];
        if (genRandomQuartet(last, q, t.leaves.data()) == 1) {
          quartets++;
          long i = d[0], j = d[1], k = d[2], l = d[3];
          long partner = partnerByPathLengths(t, i, j, k, l);
          ASSERT_NE(partner, -1);
          ASSERT_EQ(q[0], l);
          ASSERT_EQ(q[1], partner);
          // The other two, the later drawn first.
          std::vector<long> rest;
          for (long x : {k, j, i})
            if (x != partner) rest.push_back(x);
          ASSERT_EQ(q[2], rest[0]);
          ASSERT_EQ(q[3], rest[1]);
        } else {
          ASSERT_TRUE(d[0] == d[1] || d[0] == d[2] || d[0] == d[3] || d[1] == d[2] ||
                      d[1] == d[3] || d[2] == d[3]);
        }
        ASSERT_TRUE(noAncestorMarks(t.root));

        seedRandom(seed);
        long tr[3];
        if (genRandomTriplet(last, tr, t.leaves.data()) == 1) {
          triplets++;
          long out = outgroupByDepth(t, d[0], d[1], d[2]);
          ASSERT_EQ(tr[2], out);
          std::vector<long> pair;
          for (int x = 0; x < 3; x++)
            if (d[x] != out) pair.push_back(d[x]);
          ASSERT_EQ(tr[0], pair[0]);
          ASSERT_EQ(tr[1], pair[1]);
        }
        ASSERT_TRUE(noAncestorMarks(t.root));
      }
    }
  }
  EXPECT_GT(quartets, 1000);
  EXPECT_GT(triplets, 1500);
}
