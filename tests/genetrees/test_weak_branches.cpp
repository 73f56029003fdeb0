// Weak gene-tree branches: the support values read, the contractions on
// trees written out again, the refusals, and readGeneSet with contract= against
// the same trees with those branches taken out of the text by hand.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "genetrees/gene_set.h"
#include "genetrees/labelled_trees.h"
#include "genetrees/weak_branches.h"
#include "io/name_tree.h"
#include "io/name_tree_text.h"

// Follows support labels from text to number to contracted tree. readSupportValue is tried on
// single labels, contractWeakBranches on parsed trees that are written out again and compared as
// text, and readGeneSet on whole files with the contract option set. The last test builds random
// files in two forms, one with the weak branches and one without, and expects both to read as the
// same gene set.
TEST(readSupportValue, NumbersAndNotNumbers) {
  struct item {
    const char *text;
    bool number;
    double value;
  };
  // The whole text must be a plain finite decimal number. strtod alone would take " 1", "nan",
  // "inf" and "0x10", and would stop early in "95%" instead of refusing it; "1e999" is too large
  // for a double.
  const item items[] = {
      {"0.95", true, 0.95}, {"95", true, 95},     {".5", true, 0.5},  {"5.", true, 5},
      {"-1", true, -1},     {"+2", true, 2},      {"1e2", true, 100}, {"2.5E-1", true, 0.25},
      {"", false, 0},       {".", false, 0},      {"-", false, 0},    {"x", false, 0},
      {"95%", false, 0},    {"0.9/95", false, 0}, {"1e", false, 0},   {" 1", false, 0},
      {"1 ", false, 0},     {"nan", false, 0},    {"inf", false, 0},  {"0x10", false, 0},
      {"1e999", false, 0},
  };
  for (const item &c : items) {
    double value = -7;
    EXPECT_EQ(readSupportValue(c.text, &value), c.number) << "'" << c.text << "'";
    // On a refusal only the return value is checked; what is left in `value` is not part of the
    // rule.
    if (c.number) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(contractWeakBranches, ContractsWhatIsStrictlyBelow) {
  struct item {
    const char *name;
    const char *tree;
    double below;
    const char *expected;
    long long contracted;
  };
  // The two branches at a two-son root form one branch of the unrooted tree. In
  // "(((a,b)0.9,c)0.1,d);" that branch ends at leaf d, so 0.1 contracts nothing. Where neither son
  // is a leaf, one label below the limit is enough, even beside a 0.9. One-son chains follow the
  // same rule, and the nodes of a contracted chain go with it.
  const item items[] = {
      {"0-1 scale", "(((a,b)0.2,c)0.9,d,e);", 0.5, "((a,b,c)0.9,d,e);", 1},
      {"0-100 scale", "(((a,b)20,c)90,d,e);", 50, "((a,b,c)90,d,e);", 1},
      {"a tie is kept", "(((a,b)0.5,c)0.4,d,e);", 0.5, "((a,b)0.5,c,d,e);", 1},
      {"no label is kept", "(((a,b),c)0.1,d,e);", 0.5, "((a,b),c,d,e);", 1},
      {"lengths of kept branches stay", "((a:1,b:2)0.9:3,(c,d)0.1:4,e);", 0.5,
       "((a:1,b:2)0.9:3,c,d,e);", 1},
      {"sons land where their father stood", "(a,(b,(c,d)0.1,e)0.2,f);", 0.5, "(a,b,c,d,e,f);", 2},
      {"contracted to a star", "((a,b)0.1,(c,d)0.2,(e,f)0.3);", 1, "(a,b,c,d,e,f);", 3},
      {"nothing below", "((a,b)0.6,(c,d)0.7,e);", 0.5, "((a,b)0.6,(c,d)0.7,e);", 0},
      // The root's two son branches are one branch: the label on either son
      // contracts it, and it counts once.
      {"root: label on the first son", "((a,b)0.1,(c,d));", 0.5, "(a,b,c,d);", 1},
      {"root: label on the second son", "((a,b),(c,d)0.1);", 0.5, "(a,b,c,d);", 1},
      {"root: both labels below", "((a,b)0.1,(c,d)0.2);", 0.5, "(a,b,c,d);", 1},
      {"root: one label above, one below", "((a,b)0.9,(c,d)0.1);", 0.5, "(a,b,c,d);", 1},
      {"root: both above", "((a,b)0.9,(c,d)0.8);", 0.5, "((a,b)0.9,(c,d)0.8);", 0},
      {"root: a leaf son makes it terminal", "(((a,b)0.9,c)0.1,d);", 0.5, "(((a,b)0.9,c)0.1,d);",
       0},
      {"root: deeper branches still go", "(((a,b)0.1,c)0.9,(d,e));", 0.5, "((a,b,c)0.9,(d,e));", 1},
      {"root's own label is not read", "((a,b)0.1,c,d)x;", 0.5, "(a,b,c,d)x;", 1},
      // A chain of one-son nodes is one branch with the node below it.
      {"chain: label at the top", "(((((a,b)))0.1),c,d);", 0.5, "(a,b,c,d);", 1},
      {"chain: label at the foot", "((((a,b)0.1)0.9),c,d);", 0.5, "(a,b,c,d);", 1},
      {"chain above a leaf is terminal", "(((a)0.1),b,c);", 0.5, "(((a)0.1),b,c);", 0},
      {"quoted names survive", "((('x y',b)0.1,c)0.9,d,e);", 0.5, "(('x y',b,c)0.9,d,e);", 1},
  };
  for (const item &c : items) {
    nameTree tree = readOne(c.tree);
    // Taken before the call, which changes the tree in place; contraction may remove internal
    // nodes but no leaf.
    int leaves = tree.leaves;
    std::string bad;
    EXPECT_EQ(contractWeakBranches(&tree, c.below, &bad), c.contracted) << c.name;
    EXPECT_EQ(written(tree), c.expected) << c.name;
    EXPECT_EQ(tree.leaves, leaves) << c.name;
    // After nodes are removed, fathers must still come before their sons in the array. Node 0 is
    // the root and has no father to compare.
    for (size_t i = 1; i < tree.nodes.size(); i++)
      EXPECT_LT(tree.nodes[i].father, (int)i) << c.name;
  }
}

TEST(contractWeakBranches, ALabelThatIsNotANumberChangesNothing) {
  struct item {
    const char *tree;
    const char *label;
  };
  const item items[] = {
      {"(((a,b)0.1,c)high,d,e);", "high"},
      {"((a,b)0.1,(c,d)95%);", "95%"},  // the root pair's second son
      {"(((a)x),b,c);", "x"},           // on a chain above a leaf: read all the same
      {"((a,b)0.1,(c,d)'0.5 ',e);", "0.5 "},
  };
  // Three of these trees have a weak 0.1 branch ahead of the bad label, so a refusal must leave
  // even that branch standing. The reported label is the text without its quotes, with the
  // trailing space kept.
  for (const item &c : items) {
    nameTree tree = readOne(c.tree);
    std::string before = written(tree), bad;
    EXPECT_EQ(contractWeakBranches(&tree, 0.5, &bad), -1) << c.tree;
    EXPECT_EQ(bad, c.label) << c.tree;
    EXPECT_EQ(written(tree), before) << c.tree;
  }
}

TEST(readGeneSet, ContractRefusesALabelNamingFileTreeAndLine) {
  geneSet set;
  std::string error;
  geneReadOptions options = {};
  options.contract = true;
  options.contractBelow = 0.5;
  const std::string genes = "((a,b)0.9,(c,d));\n\n((a,b)0.9,(c,d)bad);\n";
  EXPECT_FALSE(readGeneSet("g.tre", genes, options, &set, &error));
  EXPECT_EQ(error, "g.tre: tree 2 (line 3): support label 'bad' is not a number");
  // Without contract= the labels are not read.
  EXPECT_TRUE(readGeneSet("g.tre", genes, nullptr, nullptr, &set, &error)) << error;
  EXPECT_EQ(set.contracted, 0);
}

// On many random sets, readGeneSet with contract= gives the trees, the ids and
// the counts that it gives without it on the text edited by hand.
TEST(readGeneSet, ContractGivesTheTreesEditedByHand) {
  std::mt19937 rng(29);
  for (int c = 0; c < 400; c++) {
    bool percent = c % 2 == 1;
    // Limits run from 0 to 1 in tenths, or from 0 to 100 in tens, with both ends included.
    double below = percent ? (double)(rng() % 11 * 10) : (double)(rng() % 11) / 10;
    std::string full, byHand;
    long long weak = 0;
    int trees = 1 + (int)(rng() % 5);
    for (int t = 0; t < trees; t++) {
      labelledTree tree;
      randomTree(&rng, 1 + (int)(rng() % 10), rng() % 3 == 0, percent, below, &tree);
      full += tree.full;
      byHand += tree.byHand;
      weak += tree.weak;
    }
    geneReadOptions options = {};
    options.contract = true;
    options.contractBelow = below;
    geneSet a, b;
    std::string error;
    ASSERT_TRUE(readGeneSet("g.tre", full, options, &a, &error)) << error;
    // Read without options, so labels still standing in the edited text are ignored.
    ASSERT_TRUE(readGeneSet("g.tre", byHand, nullptr, nullptr, &b, &error)) << error;
    ASSERT_EQ(a.trees.size(), b.trees.size());
    for (size_t t = 0; t < a.trees.size(); t++) {
      // Father arrays are compared element by element, so the contracted tree must number its
      // nodes just as a fresh reading of the edited text does; the same shape in another node
      // order would fail.
      EXPECT_EQ(a.trees[t].father, b.trees[t].father) << c << "\n" << full << byHand;
      EXPECT_EQ(a.trees[t].idOfRank, b.trees[t].idOfRank) << c;
    }
    EXPECT_EQ(a.map.names, b.map.names);
    EXPECT_EQ(wideDecimal(a.resolved), wideDecimal(b.resolved)) << c;
    EXPECT_EQ(wideDecimal(a.unresolved), wideDecimal(b.unresolved)) << c;
    // The count covers the whole file, so it is held to the sum over all its trees.
    EXPECT_EQ(a.contracted, weak) << c << "\n" << full;
    if (HasFailure()) return;
  }
}
