// The fast mode over ranks against the fast mode in one process.  This
// program runs alone (one rank) and under `mpirun -n 2, 3, 4` (ctest runs
// both); every rank runs every test in the same order and makes the same
// calls, and rank 0 compares.  A test here never returns early on one rank:
// the others would wait for it in an exchange.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ranks.h"
#include "fast/fast_cut.h"
#include "fast/fast_levels.h"
#include "fast/fast_ranks.h"
#include "fast/level_graph.h"
#include "fast/priority_refine.h"
#include "fast/reader_lists.h"
#include "gtest/gtest.h"
#include "reconstruction/model_quartets.h"

namespace {

// The tree text of a run, or "failed".
std::string textOf(treeNode *root) { return root == nullptr ? "failed" : newickOf(root); }

std::string oneProcessTree(const readerLists &lists, const fastRunSettings &settings) {
  if (rankIndex() != 0) return "";
  return textOf(
      solveFast(lists.quartets, lists.elements, lists.count, lists.maxEle, settings, nullptr));
}

// The run over every rank; "" on ranks other than 0.
std::string rankTree(const readerLists &lists, const fastRunSettings &settings,
                     rankRunReport *ranks) {
  fastRunReport report;
  bool root = rankIndex() == 0;
  treeNode *tree = solveFastOnRanks(root ? lists.quartets : nullptr,
                                    root ? lists.elements : nullptr, root ? lists.count : 0,
                                    root ? lists.maxEle : -1, false, settings, &report, ranks);
  return root ? textOf(tree) : "";
}

TEST(fastOnRanks, GivesTheOneProcessTreeOnEveryInput) {
  // 200 inputs from 5 to 1,000 species, sparse to dense, noise-free to 30%
  // wrong, some with counts that make the levels wide; the split depth from
  // none to every level (so that small levels leave ranks without rows) and
  // the default, on 1 to 3 threads a rank.
  const int splits[] = {-1, 0, 1, 2, 3, 6, 30};
  int shared = 0, whole = 0;
  for (uint64_t seed = 1; seed <= 200; seed++) {
    int n = 5 + (int)((seed * 37) % 150);
    if (seed % 25 == 0) n = 1000;
    size_t m = (size_t)n * (1 + seed % 7) * (seed % 3 == 0 ? 2 : 10);
    double sets = (double)n * (n - 1) * (n - 2) * (n - 3) / 24;
    if ((double)m > sets) m = (size_t)sets;
    modelCase c{n, m, 0.05 * (double)(seed % 7), seed};
    readerLists lists(quartetsOf(c), {}, seed % 11 == 0 ? 400000000u : 0u);
    fastRunSettings settings;
    settings.threads = 1 + (int)(seed % 3);
    settings.seed = seed % 4;
    settings.split = splits[seed % 7];
    settings.splitGiven = settings.split >= 0;
    rankRunReport ranks;
    std::string theirs = rankTree(lists, settings, &ranks);
    std::string one = oneProcessTree(lists, settings);
    EXPECT_EQ(theirs, one) << describe(c) << " split " << settings.split;
    shared += ranks.splitLevels;
    whole += ranks.wholeLevels;
  }
  // Both kinds of level were met.
  EXPECT_GT(shared, 200);
  EXPECT_GT(whole, 50);
}

// A random level graph of n elements from m random quartets, this rank's
// rows of `blocks` only when blocks are given, weighed at `ratio`.
struct randomLevel {
  levelGraph<int32_t> graph;
  std::vector<int64_t> weight;
  std::vector<float> sweepWeight;
  sparseRows rows;
  randomLevel(int n, size_t m, uint64_t seed, int64_t ratio, const std::vector<size_t> *blocks) {
    modelRandom rng(seed);
    std::vector<levelQuartet> quartets;
    for (size_t q = 0; q < m; q++) {
      levelQuartet r;
      for (int k = 0; k < 4; k++) {
        bool fresh;
        do {
          r.sp[k] = (int)(rng.next() % (uint64_t)n);
          fresh = true;
          for (int l = 0; l < k; l++) fresh = fresh && r.sp[l] != r.sp[k];
        } while (!fresh);
      }
      r.count = 1 + (uint32_t)(rng.next() % 3);
      quartets.push_back(r);
    }
    int lo = blocks != nullptr ? (int)(*blocks)[(size_t)rankIndex()] : 0;
    int hi = blocks != nullptr ? (int)(*blocks)[(size_t)rankIndex() + 1] : n;
    buildLevelGraphRows(n, lo, hi, quartets.data(), quartets.size(), &graph);
    weight.resize(graph.col.size() + 1);
    sweepWeight.resize(graph.col.size() + 1);
    levelWeights(&graph, ratio, weight.data(), sweepWeight.data());
    rows = {n, graph.start.data(), graph.above.data(), graph.col.data(), weight.data(), true};
  }
};

TEST(fastOnRanks, CutsAndRefinesAsOneProcessDoes) {
  // The cut of a level and the refinement alone from a random start, with
  // each rank holding its block of the rows: the same sides on every rank as
  // with all the rows in one process.  Blocks balanced and lopsided.
  for (uint64_t seed = 1; seed <= 24; seed++) {
    int n = 20 + (int)(seed * 29 % 400);
    size_t m = (size_t)n * (2 + seed % 9);
    int64_t ratio = 1 + (int64_t)(seed % 4);
    std::vector<int64_t> load((size_t)n, 1);
    if (seed % 3 == 0) load[0] = n;  // rank 0 gets one row, or none
    std::vector<size_t> blocks = balancedBlocks(load.data(), (size_t)n, rankCount());
    randomLevel whole(n, m, seed, ratio, nullptr), mine(n, m, seed, ratio, &blocks);
    rankRows share;
    share.blocks = blocks;
    rowShape shape{n, mine.rows.start, mine.rows.above, mine.rows.col, true};
    indexRankRows(shape, &share);

    fastCutSettings settings;
    levelRandom a{seed}, b{seed};
    int smallA = 0, smallB = 0;
    int *one = fastMaxCut(&whole.rows, whole.sweepWeight.data(), &a, settings, &smallA, nullptr);
    int *ours =
        fastMaxCut(&mine.rows, mine.sweepWeight.data(), &b, settings, &smallB, nullptr, &share);
    EXPECT_TRUE(std::equal(one, one + n, ours)) << "n " << n << " seed " << seed;
    EXPECT_EQ(smallA, smallB);

    std::vector<int> start((size_t)n);
    modelRandom rng(seed * 7);
    for (int &s : start) s = (int)(rng.next() % 2);
    std::vector<int> alone = start, shared = start;
    refineLimits limits{seed % 2 == 0 ? 0 : 5, 0};
    refineCutByPriority(alone.data(), &whole.rows, limits);
    refineCutByPriorityOnRanks(shared.data(), &mine.rows, limits, &share);
    EXPECT_EQ(alone, shared) << "n " << n << " seed " << seed;
    free(one);
    free(ours);
  }
}

TEST(balancedBlocks, CutsWhereThePrefixReachesEachShare) {
  struct blockCase {
    std::vector<int64_t> weight;
    int parts;
    std::vector<size_t> first;
  };
  const blockCase cases[] = {
      {{1, 1, 1, 1}, 2, {0, 2, 4}},
      {{1, 1, 1, 1}, 4, {0, 1, 2, 3, 4}},
      {{5, 1, 1, 1}, 2, {0, 1, 4}},           // the heavy first element fills the first half
      {{1, 1}, 4, {0, 1, 1, 2, 2}},           // more blocks than elements: some empty
      {{}, 3, {0, 0, 0, 0}},                  // no elements
      {{0, 0, 0}, 2, {0, 0, 3}},              // no weight: the first block is empty
      {{1, 2, 3, 4, 5, 6}, 3, {0, 4, 5, 6}},  // prefixes 1 3 6 10 15 21; shares 7 and 14
      {{7}, 1, {0, 1}},
  };
  for (const blockCase &c : cases)
    EXPECT_EQ(balancedBlocks(c.weight.data(), c.weight.size(), c.parts), c.first)
        << c.weight.size() << " elements, " << c.parts << " parts";
}

TEST(treeBytes, GiveBackTheTreeWithItsSonOrder) {
  // Trees the fast run makes, and a deep caterpillar.
  std::vector<treeNode *> trees;
  for (uint64_t seed = 1; seed <= 6; seed++) {
    modelCase c{10 + (int)seed * 40, (size_t)(200 * seed), 0.1, seed};
    readerLists lists(quartetsOf(c));
    fastRunSettings settings;
    trees.push_back(
        solveFast(lists.quartets, lists.elements, lists.count, lists.maxEle, settings, nullptr));
  }
  auto node = [](int val) {
    treeNode *made = (treeNode *)calloc(1, sizeof(treeNode));
    made->val = val;
    made->len = (float)val / 8;
    return made;
  };
  treeNode *deep = node(0);
  for (int i = 1; i < 3000; i++) {
    // A leaf and the tree so far under one new node, the leaf first.
    treeNode *top = node(-1), *leaf = node(i);
    top->son = leaf;
    leaf->father = top;
    leaf->brother = deep;
    deep->father = top;
    deep = top;
  }
  trees.push_back(deep);
  for (treeNode *tree : trees) {
    std::vector<char> bytes;
    appendTreeBytes(tree, &bytes);
    const char *at = bytes.data();
    treeNode *back = treeFromBytes(&at);
    EXPECT_EQ(at, bytes.data() + bytes.size());
    EXPECT_EQ(newickOf(back), newickOf(tree));
  }
}

}  // namespace

int main(int argc, char **argv) {
  startRanks(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (rankIndex() != 0) {
    // Rank 0 prints; the others' failures still show in their exit codes.
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  int failed = RUN_ALL_TESTS();
  endRanks();
  return failed;
}
