// Whole runs of the tavrin command on model data (model_quartets.h): the tree
// file is one Newick line over exactly the input's species, enough quartets of
// a model tree give that tree back, and a run repeats itself byte for byte.
#include <set>
#include <vector>

#include "reconstruction/model_quartets.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

// Writes `quartets` as q.qrt in a fresh directory, runs tavrin on it and
// returns the tree file's text, or "exit <code>" when the run failed.
std::string treeOf(const std::string &quartets) {
  scratchDir work;
  writeFile(work.file("q.qrt"), quartets);
  int code = runTavrin(work.path, {"qrtt=q.qrt", "otre=out.tre"}).exitCode;
  if (code != 0) return "exit " + std::to_string(code);
  return readFile(work.file("out.tre"));
}

std::string show(const std::vector<int> &side) {
  std::string text = "{";
  for (int s : side) text += (text.size() > 1 ? "," : "") + std::to_string(s);
  return text + "}";
}

// ---- the Newick reader the checks below rely on ----

struct shapeCase {
  const char *text;
  bool ok;
  std::vector<int> leaves;
  std::set<std::vector<int>> splits;
};

TEST(readNewickShape, GivesTheLeavesAndTheUnrootedSplits) {
  const shapeCase cases[] = {
      {"((1,2),(3,4));\n", true, {1, 2, 3, 4}, {{3, 4}}},
      // The same unrooted tree rooted elsewhere, with lengths and blanks.
      {"(1,2,(3,4));", true, {1, 2, 3, 4}, {{3, 4}}},
      {" ( (4:1,3:2.5e-1) :0.5 , (2,1):2 ) ; ", true, {1, 2, 3, 4}, {{3, 4}}},
      {"(((1,2),3),(4,5));", true, {1, 2, 3, 4, 5}, {{3, 4, 5}, {4, 5}}},
      {"((10,(7,8)),(2,(5,3)));", true, {2, 3, 5, 7, 8, 10}, {{7, 8}, {7, 8, 10}, {3, 5}}},
      {"(1,2,3);", true, {1, 2, 3}, {}},
      {"(2,1,2);", true, {1, 2, 2}, {}},
      {"7;", true, {7}, {}},
      {"(1,2)", false, {}, {}},
      {"(1,2);x", false, {}, {}},
      {"(1,2));", false, {}, {}},
      {"((1),2);", false, {}, {}},
      {"(1,,2);", false, {}, {}},
      {"(1,-2);", false, {}, {}},
      {"(1,2", false, {}, {}},
      {";", false, {}, {}},
  };
  for (const shapeCase &c : cases) {
    newickShape shape = readNewickShape(c.text);
    EXPECT_EQ(shape.ok, c.ok) << c.text << ": " << shape.error;
    if (!c.ok || !shape.ok) continue;
    EXPECT_EQ(shape.leaves, c.leaves) << c.text;
    EXPECT_EQ(shape.splits, c.splits) << c.text;
  }
}

// ---- the model data ----

// The induced topology found from path lengths agrees with the one the model
// tree's splits give, the 4-sets are distinct, and exactly the asked share
// of quartets is wrong.
TEST(modelQuartets, AgreeWithTheModelTreesSplitsExceptTheWrongShare) {
  for (uint64_t seed : {1, 2, 3}) {
    modelRandom rng(seed);
    modelTree tree = randomModelTree(25, rng);
    newickShape model = readNewickShape(modelNewick(tree));
    ASSERT_TRUE(model.ok) << model.error;
    ASSERT_EQ(model.splits.size(), 22u);  // a binary tree of 25 leaves
    std::vector<modelQuartet> quartets = randomQuartets(tree, 1000, 0.15, rng);
    ASSERT_EQ(quartets.size(), 1000u);
    std::set<std::vector<int>> sets;
    int wrong = 0;
    for (const modelQuartet &q : quartets) {
      std::vector<int> set(q.sp, q.sp + 4);
      std::sort(set.begin(), set.end());
      EXPECT_TRUE(std::adjacent_find(set.begin(), set.end()) == set.end());
      sets.insert(set);
      // ab|cd holds when some split has a and b on one side, c and d on the other.
      bool induced = false;
      for (const std::vector<int> &side : model.splits) {
        auto in = [&](int s) { return std::binary_search(side.begin(), side.end(), s); };
        induced |=
            in(q.sp[0]) == in(q.sp[1]) && in(q.sp[2]) == in(q.sp[3]) && in(q.sp[0]) != in(q.sp[2]);
      }
      wrong += !induced;
    }
    EXPECT_EQ(sets.size(), 1000u) << "seed " << seed;
    EXPECT_EQ(wrong, 150) << "seed " << seed;
  }
}

// ---- whole runs ----

TEST(recovery, WritesOneNewickLineWithEachSpeciesOnce) {
  // The sparse inputs leave species uncovered below the top level and sides
  // without quartets; the dense ones recurse many levels deep.  With an odd
  // seed species i is written as 3i + 7, so that a local index written in
  // place of an id shows.
  const modelCase cases[] = {
      {5, 3, 0.0, 11},    {10, 12, 0.3, 12},   {25, 40, 0.2, 13},
      {40, 400, 0.1, 14}, {60, 3000, 0.1, 15}, {120, 3000, 0.1, 16},
  };
  for (const modelCase &c : cases) {
    std::vector<modelQuartet> quartets = quartetsOf(c);
    std::vector<int> label(c.n);
    for (int i = 0; i < c.n; i++) label[i] = c.seed % 2 ? 3 * i + 7 : i;
    std::set<int> named;
    for (const modelQuartet &q : quartets)
      for (int s : q.sp) named.insert(label[s]);

    std::string tree = treeOf(quartetText(quartets, label));
    ASSERT_GE(tree.size(), 2u) << describe(c) << ": " << tree;
    EXPECT_EQ(tree.substr(tree.size() - 2), ";\n") << describe(c) << ": " << tree;
    EXPECT_EQ(tree.find_first_not_of("0123456789(),;\n"), std::string::npos) << tree;
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 1) << describe(c);
    EXPECT_EQ(std::count(tree.begin(), tree.end(), ';'), 1) << describe(c);
    newickShape shape = readNewickShape(tree);
    ASSERT_TRUE(shape.ok) << describe(c) << ": " << shape.error << "\n" << tree;
    EXPECT_EQ(shape.leaves, std::vector<int>(named.begin(), named.end())) << describe(c);
  }
}

TEST(recovery, EnoughQuartetsOfAModelTreeGiveItBack) {
  // Three model trees each: every 4-set at 8 and 12 species; random distinct
  // 4-sets at 20 species (3000 quartets, 150 per species) and 30 species
  // (10000, about 330 per species), and the same at 30 species with 10% of
  // them wrong.  Over 100 other seeds each of these sizes recovered the model
  // tree every time; at 30 species 6000 quartets missed once in 100 and 3000
  // missed 9 in 30, each miss an unresolved node, never a wrong split.
  const modelCase cases[] = {
      {8, 0, 0.0, 1}, {12, 0, 0.0, 2}, {20, 3000, 0.0, 3}, {30, 10000, 0.0, 4}, {30, 10000, 0.1, 5},
  };
  for (const modelCase &base : cases) {
    for (uint64_t round = 0; round < 3; round++) {
      modelCase c = base;
      c.seed = 100 * base.seed + round;
      modelTree model;
      std::vector<modelQuartet> quartets = quartetsOf(c, &model);
      std::string tree = treeOf(quartetText(quartets));
      newickShape got = readNewickShape(tree);
      newickShape want = readNewickShape(modelNewick(model));
      ASSERT_TRUE(got.ok) << describe(c) << ": " << got.error << "\n" << tree;
      ASSERT_EQ(want.splits.size(), (size_t)c.n - 3);
      std::string missing, extra;
      for (const std::vector<int> &side : want.splits)
        if (!got.splits.count(side)) missing += " " + show(side);
      for (const std::vector<int> &side : got.splits)
        if (!want.splits.count(side)) extra += " " + show(side);
      EXPECT_TRUE(missing.empty() && extra.empty())
          << describe(c) << "\nmodel " << modelNewick(model) << "got   " << tree
          << "missing:" << missing << "\nextra:" << extra;
    }
  }
}

TEST(recovery, ARepeatedRunWritesTheSameTree) {
  const modelCase c = {50, 2500, 0.2, 21};
  std::string quartets = quartetText(quartetsOf(c));
  std::string first = treeOf(quartets);
  ASSERT_EQ(first.substr(first.size() - 2), ";\n") << first;
  EXPECT_EQ(treeOf(quartets), first);
}

}  // namespace
