// Replicates of the gene-tree run against the run itself: a replicate is the
// run's reconstruction on the trees it picks, with a stream of its own, so
// the run on a set holding exactly those trees, from that stream, must give
// its tree; and a replicate never moves the process's stream.
#include "reconstruction/gene_replicates.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "reconstruction/gene_levels.h"
#include "reconstruction/ratio_search.h"

namespace {

geneSet readSet(const std::string &text) {
  geneSet set;
  std::string error;
  EXPECT_TRUE(readGeneSet("g.tre", text, geneReadOptions{}, &set, &error)) << error;
  return set;
}

// The run's own path on `set`, from the process's stream at `seed`: the
// order of first ids, the level counts of every tree and the search.
std::string runTree(const geneSet &set, int maxEle, unsigned seed) {
  std::vector<int> order;
  quartetFileOrder(set, &order);
  std::vector<std::vector<int>> species;
  std::vector<geneTreeView> views;
  makeGeneTreeViews(set, &species, &views);
  seedRandom(seed);
  geneForest forest = {views.data(), views.size(), maxEle, 1};
  int nodeCounter = 0;
  int64_t Q = 0;
  treeNode *root = reconstructFromGenes(order.data(), (int)order.size(), &forest, &Q, &nodeCounter);
  std::string tree;
  appendNamedTree(root, set.map, &tree);
  freeTree(root);
  return tree + ";\n";
}

bool sameState(const randomState &a, const randomState &b) {
  if (a.front != b.front) return false;
  for (int k = 0; k < 31; k++)
    if (a.word[k] != b.word[k]) return false;
  return true;
}

TEST(geneReplicates, EveryTreeOnceFromTheRunsStreamIsTheRunsTree) {
  std::mt19937 rng(32);
  for (int c = 0; c < 60; c++) {
    int taxa = 5 + (int)(rng() % 50);
    geneSet set = readSet(randomGeneSet(&rng, taxa, 2 + (int)(rng() % 15)));
    if (set.resolved == 0) continue;
    geneSet copy = set;
    genePool pool;
    makeGenePool(copy.trees, &pool);
    std::vector<int> picks;
    for (size_t t = 0; t < set.trees.size(); t++) picks.push_back((int)t);
    std::vector<int> order, poolOrder;
    quartetFileOrder(set, &order);
    replicateOrder(pool, picks, &poolOrder);
    ASSERT_EQ(poolOrder, order) << "case " << c;

    std::string expected = runTree(set, pool.maxEle, 1);
    randomState stream;
    seedRandomState(&stream, 1);
    randomState processBefore = *processRandomState();
    replicateTree got;
    reconstructReplicate(pool, picks, set.map, pool.maxEle, &stream, 1 + c % 3, &got);
    EXPECT_EQ(got.newick, expected) << "case " << c;
    EXPECT_TRUE(sameState(*processRandomState(), processBefore)) << "case " << c;
  }
}

// A drawn replicate is the run on the file of the trees it drew, in their
// order, from the stream its seed gives.
TEST(geneReplicates, ADrawnReplicateIsTheRunOnTheTreesItDrew) {
  std::mt19937 rng(3232);
  int compared = 0;
  for (int c = 0; c < 60; c++) {
    geneSet set = readSet(randomGeneSet(&rng, 6 + (int)(rng() % 40), 3 + (int)(rng() % 20)));
    genePool pool;
    makeGenePool(set.trees, &pool);
    uint64_t seed = rng();
    long long replicate = (long long)(rng() % 1000);
    std::vector<int> picks;
    drawWithReplacement(seed, replicate, set.trees.size(), &picks);
    geneSet drawn = set;
    drawn.trees.clear();
    for (int pick : picks) drawn.trees.push_back(set.trees[(size_t)pick]);

    randomState stream;
    seedRandomState(&stream, replicateStreamSeed(seed, replicate));
    replicateTree got;
    reconstructReplicate(pool, picks, set.map, pool.maxEle, &stream, 2, &got);
    if (got.resolved == 0) {
      EXPECT_EQ(got.newick, "") << "case " << c;
      continue;
    }
    EXPECT_EQ(got.newick, runTree(drawn, pool.maxEle, replicateStreamSeed(seed, replicate)))
        << "case " << c;
    compared++;
  }
  EXPECT_GE(compared, 50);
}

// The draws are a function of the seed and the replicate alone, every index
// in range, and different replicates and seeds draw differently.
TEST(geneReplicates, DrawsDependOnTheSeedAndTheReplicateOnly) {
  std::vector<int> a, b, c, d;
  drawWithReplacement(7, 3, 500, &a);
  drawWithReplacement(7, 3, 500, &b);
  drawWithReplacement(7, 4, 500, &c);
  drawWithReplacement(8, 3, 500, &d);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  std::vector<int> seen(500, 0);
  for (int pick : a) {
    ASSERT_GE(pick, 0);
    ASSERT_LT(pick, 500);
    seen[(size_t)pick]++;
  }
  // About 1 - 1/e of the trees are drawn at least once.
  int drawn = 0;
  for (int s : seen) drawn += s > 0;
  EXPECT_GT(drawn, 280);
  EXPECT_LT(drawn, 350);
  EXPECT_NE(replicateStreamSeed(7, 3), replicateStreamSeed(7, 4));
  EXPECT_NE(replicateStreamSeed(7, 3), replicateStreamSeed(8, 3));
}

}  // namespace
