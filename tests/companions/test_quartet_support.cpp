// Branch support against brute force: for every token and every branch, the
// quadrants of its four leaves and the pairing it shows, straight from the
// definitions, on random trees of every kind with random tokens (repeats,
// every order of one 4-set, tokens aimed at the quadrants of one branch); two
// small trees counted by hand; and trees of 65,536 and 70,000 leaves, the
// largest whose 4-sets take 64-bit keys and one whose 4-sets take wide keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "companions/quartet_judge.h"
#include "companions/quartet_support.h"
#include "companions/random_trees.h"
#include "genetrees/tree_branches.h"

namespace {

using fourSet = std::set<int>;

// Counts kept by brute force, per branch.
struct bruteCounts {
  long long x[3] = {0, 0, 0};
  std::set<fourSet> sets;
};

// Whether the token r is around `branch`, and if so which of x[0..2] it shows
// (-1 when around none).
int shownAt(const treeBranch &branch, const int r[4]) {
  int q[4];
  for (int i = 0; i < 4; i++) q[i] = quadrantOfRank(branch, r[i]);
  std::set<int> distinct(q, q + 4);
  int listed = 0;
  for (int i = 0; i < 4; i++) listed += q[i] < branch.listed;
  if (distinct.size() < 4 || listed != 2) return -1;
  // a, b: the listed leaves by quadrant; c, d: the others.
  std::vector<std::pair<int, int>> side[2];  // (quadrant, position in r)
  for (int i = 0; i < 4; i++) side[q[i] < branch.listed ? 0 : 1].push_back({q[i], i});
  std::sort(side[0].begin(), side[0].end());
  std::sort(side[1].begin(), side[1].end());
  int a = side[0][0].second, b = side[0][1].second, c = side[1][0].second;
  // The position the token pairs with a.
  int mate = a ^ 1;
  if (mate == b) return 0;
  return mate == c ? 1 : 2;
}

// Adds every token to the support and to brute force over every branch.
void countBoth(const treeBranches &tree, const quartetJudge &judge,
               const std::vector<std::vector<int>> &tokens, std::vector<branchCounts> *got,
               std::vector<bruteCounts> *want) {
  quartetSupport support;
  startQuartetSupport(&tree, &judge, &support);
  want->assign(tree.branches.size(), bruteCounts());
  for (const std::vector<int> &t : tokens) {
    addSupportQuartet(&support, t.data(), quartetPairing(&judge, t.data()));
    int around = 0;
    for (size_t b = 0; b < tree.branches.size(); b++) {
      int shows = shownAt(tree.branches[b], t.data());
      if (shows < 0) continue;
      around++;
      (*want)[b].x[shows]++;
      (*want)[b].sets.insert(fourSet(t.begin(), t.end()));
    }
    ASSERT_LE(around, 1) << "a token around two branches";
  }
  finishQuartetSupport(&support, got);
  EXPECT_TRUE(support.keyBranch.empty() && support.narrowKeys.empty() && support.wideKeys.empty());
}

void expectSame(const std::vector<branchCounts> &got, const std::vector<bruteCounts> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t b = 0; b < got.size(); b++) {
    for (int i = 0; i < 3; i++)
      EXPECT_EQ((long long)got[b].x[i], want[b].x[i]) << "branch " << b << " x" << i;
    EXPECT_EQ((long long)got[b].m, (long long)want[b].sets.size()) << "branch " << b << " m";
  }
}

// The leaf ranks of each quadrant of `branch`.
std::vector<std::vector<int>> quadrantMembers(const treeBranches &tree, const treeBranch &branch) {
  std::vector<std::vector<int>> members((size_t)(branch.listed + branch.other));
  for (int r = 0; r < tree.leaves; r++) members[(size_t)quadrantOfRank(branch, r)].push_back(r);
  return members;
}

// Four leaves in four distinct quadrants of `branch` (whose quadrants hold
// `members`), two on each side, in a random order; with `miss`, two of them
// share a quadrant where one can.
std::vector<int> aimedAt(std::mt19937 *rng, const std::vector<std::vector<int>> &members,
                         const treeBranch &branch, bool miss) {
  auto pick = [&](int from, int count) {
    std::vector<int> q((size_t)count);
    for (int i = 0; i < count; i++) q[(size_t)i] = from + i;
    std::shuffle(q.begin(), q.end(), *rng);
    return q;
  };
  std::vector<int> listed = pick(0, branch.listed), other = pick(branch.listed, branch.other);
  std::vector<int> quadrants = {listed[0], listed[1], other[0], other[1]};
  if (miss) {
    size_t k = (*rng)() % 4;
    if (members[(size_t)quadrants[k ^ 1]].size() >= 2) quadrants[k] = quadrants[k ^ 1];
  }
  std::vector<int> token;
  for (int q : quadrants) {
    const std::vector<int> &ranks = members[(size_t)q];
    int r;
    do {
      r = ranks[(*rng)() % ranks.size()];
    } while (std::find(token.begin(), token.end(), r) != token.end());
    token.push_back(r);
  }
  std::shuffle(token.begin(), token.end(), *rng);
  return token;
}

// The tokens of one random test: aimed at random branches (now and then a
// near miss), any four leaves, exact repeats, and other orders of earlier
// 4-sets, which show the other pairings.
std::vector<std::vector<int>> randomTokens(std::mt19937 *rng, const treeBranches &tree, int count) {
  std::vector<std::vector<int>> tokens;
  std::vector<int> all((size_t)tree.leaves);
  for (int r = 0; r < tree.leaves; r++) all[(size_t)r] = r;
  while ((int)tokens.size() < count) {
    unsigned draw = (*rng)() % 10;
    if (draw < 4 && !tree.branches.empty()) {
      const treeBranch &b = tree.branches[(*rng)() % tree.branches.size()];
      tokens.push_back(aimedAt(rng, quadrantMembers(tree, b), b, draw == 0));
    } else if (draw < 6 || tokens.empty()) {
      std::shuffle(all.begin(), all.end(), *rng);
      tokens.push_back({all[0], all[1], all[2], all[3]});
    } else if (draw < 8) {
      tokens.push_back(tokens[(*rng)() % tokens.size()]);
    } else {
      std::vector<int> t = tokens[(*rng)() % tokens.size()];
      std::shuffle(t.begin(), t.end(), *rng);
      tokens.push_back(t);
    }
  }
  return tokens;
}

const treeKind kKinds[] = {
    {"binary, two-son root", 2, false, true},
    {"binary and three-son nodes", 3, false, false},
    {"polytomies", 6, false, false},
    {"polytomies, one-son nodes, two-son root", 4, true, true},
    {"polytomies and one-son nodes", 5, true, false},
    {"stars and wide nodes", 0, true, false},
};

}  // namespace

TEST(quartetSupport, CountsAsBruteForceOnRandomTrees) {
  std::mt19937 rng(404);
  for (const treeKind &kind : kKinds) {
    long long around = 0, shown[3] = {0, 0, 0}, repeatedSets = 0;
    for (int round = 0; round < 50; round++) {
      int leaves = 4 + (int)(rng() % 27);
      std::vector<int> father = randomTree(&rng, leaves, kind);
      SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round) + ", " +
                   std::to_string(leaves) + " leaves");
      treeBranches tree;
      findTreeBranches(father.data(), (int)father.size(), &tree);
      quartetJudge judge;
      ASSERT_TRUE(buildQuartetJudge(father.data(), (int)father.size(), &judge));
      std::vector<std::vector<int>> tokens = randomTokens(&rng, tree, 400);
      std::vector<branchCounts> got;
      std::vector<bruteCounts> want;
      countBoth(tree, judge, tokens, &got, &want);
      expectSame(got, want);
      for (const bruteCounts &w : want) {
        long long tokensAround = w.x[0] + w.x[1] + w.x[2];
        around += tokensAround;
        for (int i = 0; i < 3; i++) shown[i] += w.x[i];
        repeatedSets += tokensAround - (long long)w.sets.size();
      }
    }
    // The draws reach every count.
    EXPECT_GT(around, 1000) << kind.name;
    for (int i = 0; i < 3; i++) EXPECT_GT(shown[i], 100) << kind.name << " x" << i;
    EXPECT_GT(repeatedSets, 100) << kind.name;
  }
}

// The tree ((0,1),(2,3)) has one branch, between the root's sons; its listed
// side is the one without rank 0, so the quadrants are A {2}, B {3}, C {0},
// D {1}.  In ((0,1),2,(3,4)) the branch above 0,1 has A {0}, B {1}, C {2},
// D {3,4}, and the one above 3,4 has A {3}, B {4}, C {0,1}, D {2}.
TEST(quartetSupport, NumbersTheQuadrantsListedSideFirst) {
  struct handCase {
    const char *what;
    std::vector<int> father;
    std::vector<std::vector<int>> tokens;
    std::vector<std::vector<long long>> counts;  // per branch: x0 x1 x2 m
  };
  const handCase cases[] = {
      {"two-son root",
       {-1, 0, 1, 1, 0, 4, 4},
       {{0, 1, 2, 3}, {2, 3, 1, 0}, {0, 2, 1, 3}, {2, 0, 3, 1}, {0, 3, 1, 2}},
       {{2, 2, 1, 1}}},
      {"three-son root",
       {-1, 0, 1, 1, 0, 0, 5, 5},
       // 3,4,0,1 is around neither branch: 0 and 1 share a quadrant of the
       // second, 3 and 4 one of the first.
       {{3, 4, 0, 2}, {3, 0, 4, 2}, {4, 1, 2, 3}, {3, 4, 0, 1}, {0, 1, 2, 3}},
       {{1, 0, 0, 1}, {1, 1, 1, 2}}},
  };
  for (const handCase &c : cases) {
    SCOPED_TRACE(c.what);
    treeBranches tree;
    findTreeBranches(c.father.data(), (int)c.father.size(), &tree);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(c.father.data(), (int)c.father.size(), &judge));
    quartetSupport support;
    startQuartetSupport(&tree, &judge, &support);
    for (const std::vector<int> &t : c.tokens)
      addSupportQuartet(&support, t.data(), quartetPairing(&judge, t.data()));
    std::vector<branchCounts> got;
    finishQuartetSupport(&support, &got);
    ASSERT_EQ(got.size(), c.counts.size());
    for (size_t b = 0; b < got.size(); b++) {
      // Branches come in pre-order of their lower ends.
      std::vector<long long> g = {(long long)got[b].x[0], (long long)got[b].x[1],
                                  (long long)got[b].x[2], (long long)got[b].m};
      EXPECT_EQ(g, c.counts[b]) << "branch " << b;
    }
  }
}

// The largest trees of each key width: tokens aimed at a few branches of a
// tree of 65,536 leaves (16-bit ranks) and of 70,000 (wider), with twins that
// swap one leaf for the leaf of the same quadrant whose rank differs in the
// highest bit, which a key that drops or overlaps that bit would merge.
TEST(quartetSupport, CountsDistinctSetsOfLargeTrees) {
  struct largeCase {
    int leaves;
    int bit;  // the twins' ranks differ in this bit
    bool wide;
  };
  const largeCase cases[] = {{65536, 15, false}, {70000, 16, true}};
  std::mt19937 rng(9);
  for (const largeCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.leaves) + " leaves");
    std::vector<int> father = randomTree(&rng, c.leaves, {"polytomies", 4, false, false});
    treeBranches tree;
    findTreeBranches(father.data(), (int)father.size(), &tree);
    quartetJudge judge;
    ASSERT_TRUE(buildQuartetJudge(father.data(), (int)father.size(), &judge));
    std::vector<size_t> aims;
    std::vector<std::vector<std::vector<int>>> members;
    for (int n = 0; n < 6; n++) {
      aims.push_back(rng() % tree.branches.size());
      members.push_back(quadrantMembers(tree, tree.branches[aims.back()]));
    }
    quartetSupport support;
    startQuartetSupport(&tree, &judge, &support);
    EXPECT_EQ(support.wide, c.wide);

    std::vector<std::vector<int>> tokens;
    std::vector<size_t> aimOf;  // the index in `aims` of each token's branch
    int twins = 0;
    for (int n = 0; n < 6000; n++) {
      if (n > 0 && rng() % 4 == 0) {
        size_t k = rng() % tokens.size();
        tokens.push_back(tokens[k]);
        aimOf.push_back(aimOf[k]);
        std::shuffle(tokens.back().begin(), tokens.back().end(), rng);
        continue;
      }
      size_t a = rng() % aims.size();
      const treeBranch &br = tree.branches[aims[a]];
      std::vector<int> t = aimedAt(&rng, members[a], br, false);
      for (int &r : t) {
        int other = r ^ (1 << c.bit);
        if (other < c.leaves && quadrantOfRank(br, other) == quadrantOfRank(br, r) &&
            std::find(t.begin(), t.end(), other) == t.end()) {
          tokens.push_back(t);
          aimOf.push_back(a);
          r = other;
          twins++;
          break;
        }
      }
      tokens.push_back(t);
      aimOf.push_back(a);
    }
    EXPECT_GT(twins, 300);

    std::map<size_t, bruteCounts> want;
    for (size_t n = 0; n < tokens.size(); n++) {
      const std::vector<int> &t = tokens[n];
      addSupportQuartet(&support, t.data(), quartetPairing(&judge, t.data()));
      size_t b = aims[aimOf[n]];
      int shows = shownAt(tree.branches[b], t.data());
      ASSERT_GE(shows, 0);
      want[b].x[shows]++;
      want[b].sets.insert(fourSet(t.begin(), t.end()));
    }
    std::vector<branchCounts> got;
    finishQuartetSupport(&support, &got);
    ASSERT_EQ(got.size(), tree.branches.size());
    // A token around one branch is around no other, so every other branch is 0.
    for (size_t b = 0; b < got.size(); b++) {
      bruteCounts w = want.count(b) ? want[b] : bruteCounts();
      for (int i = 0; i < 3; i++) EXPECT_EQ((long long)got[b].x[i], w.x[i]) << "branch " << b;
      EXPECT_EQ((long long)got[b].m, (long long)w.sets.size()) << "branch " << b;
    }
  }
}
