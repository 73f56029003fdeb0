// Bootstrap counts: the hashed splits against the straightforward comparison
// of label sets on random trees (missing and extra taxa, polytomies, one-son
// nodes, two-son roots), a case counted by hand, the rounding and the tree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "companions/random_gene_sets.h"
#include "genetrees/bootstrap_support.h"
#include "genetrees/support_output.h"
#include "io/name_tree_text.h"

namespace {

treeBranches branchesOf(const nameTree &tree) {
  std::vector<int> father = nameTreeFathers(tree);
  treeBranches branches;
  findTreeBranches(father.data(), (int)father.size(), &branches);
  return branches;
}

TEST(bootstrapSupport, HashedSplitsCountAsTheLabelSetsDo) {
  std::mt19937 rng(1032);
  long long held = 0, branchesSeen = 0;
  for (int c = 0; c < 300; c++) {
    // Few taxa, so that random trees share splits often.
    int taxa = 4 + (int)(rng() % (c < 200 ? 6 : 60));
    std::vector<nameTree> trees = readTrees(randomGeneSet(&rng, taxa, 2 + (int)(rng() % 12)));
    const nameTree &tree = trees[0];
    std::vector<nameTree> replicates(trees.begin() + 1, trees.end());
    replicates.push_back(tree);
    treeBranches branches = branchesOf(tree);
    std::vector<int> fast, slow;
    countBranchReturns(tree, branches, replicates, &fast);
    countBranchReturnsBySets(tree, branches, replicates, &slow);
    ASSERT_EQ(fast, slow) << "case " << c;
    for (size_t b = 0; b < fast.size(); b++) {
      // Every tree holds each of its own branches.
      EXPECT_GE(fast[b], 1) << "case " << c;
      held += fast[b] - 1;
    }
    branchesSeen += (long long)fast.size();
  }
  // Enough coincidences that the comparison means something: about one
  // return in some other tree for every seven branches.
  EXPECT_GT(held, branchesSeen / 10);
}

// By hand: the tree ((a,b),(c,d),(e,f)) has the branches ab|cdef, cd|abef and
// ef|abcd.  Replicate 1 is the tree again, rooted elsewhere and written in
// another order: all three.  Replicate 2 pairs c with e and d with f: ab
// only.  Replicate 3 lacks f, so ef cannot show there, and on a b c d e it
// has ab|cde but pairs d with e: ab only.  Replicate 4 lacks c and d, so cd
// cannot show, and on a b e f its one split ab|ef is both ab's and ef's.
// So ab 4, cd 1, ef 2 of 4.
TEST(bootstrapSupport, ACaseCountedByHand) {
  std::vector<nameTree> tree = readTrees("((a,b),(c,d),(e,f));");
  std::vector<nameTree> replicates = readTrees(
      "(f,(e,((d,c),(b,a))));\n(((a,b),(c,e)),(d,f));\n((a,b),c,(d,e));\n"
      "((b,a),(e,f));\n");
  treeBranches branches = branchesOf(tree[0]);
  std::vector<int> returns, slow;
  countBranchReturns(tree[0], branches, replicates, &returns);
  countBranchReturnsBySets(tree[0], branches, replicates, &slow);
  // Branches in pre-order of their lower ends: (a,b), (c,d), (e,f).
  EXPECT_EQ(returns, (std::vector<int>{4, 1, 2}));
  EXPECT_EQ(slow, returns);
  std::vector<int> percent;
  for (int r : returns) percent.push_back(bootstrapPercent(r, 4));
  std::string out;
  appendBootstrapTree(tree[0], branches, percent, &out);
  EXPECT_EQ(out, "((a,b)100,(c,d)25,(e,f)50);\n");
}

TEST(bootstrapSupport, PercentagesRoundHalvesUp) {
  struct row {
    long long returns, replicates;
    int percent;
  };
  const row rows[] = {{0, 7, 0},      {7, 7, 100},  {1, 3, 33},   {2, 3, 67},
                      {1, 8, 13},     {1, 200, 1},  {1, 201, 0},  {199, 200, 100},
                      {397, 400, 99}, {5, 1000, 1}, {4, 1000, 0}, {99999, 100000, 100}};
  for (const row &r : rows)
    EXPECT_EQ(bootstrapPercent(r.returns, r.replicates), r.percent)
        << r.returns << " of " << r.replicates;
}

// The branch through a two-son root is labelled on both sons; the input's
// labels and lengths go.
TEST(bootstrapSupport, TheTreeLabelsBothSonsOfATwoSonRoot) {
  std::vector<nameTree> tree = readTrees("(((a,b)0.9:1,c)x:2,(d,'e f'):3);");
  treeBranches branches = branchesOf(tree[0]);
  ASSERT_EQ(branches.branches.size(), 2u);
  std::string out;
  appendBootstrapTree(tree[0], branches, {40, 100}, &out);
  // Branch order: ((a,b),c)|(d,e f), then ab.
  EXPECT_EQ(out, "(((a,b)100,c)40,(d,'e f')40);\n");
}

}  // namespace
