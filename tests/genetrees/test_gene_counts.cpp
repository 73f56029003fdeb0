// A level's counts from gene trees: hand fixtures, and the counts against every
// 4-set of every tree judged by father chains and routed through the block map
// the way handleQuartet counts a quartet.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/gene_counts.h"

namespace {

struct geneTree {
  std::vector<int> father, species;
};

struct levelCounts {
  std::vector<int64_t> good, bad;
  int64_t quartets;
};

std::vector<geneTreeView> viewsOf(const std::vector<geneTree> &trees) {
  std::vector<geneTreeView> views;
  for (const geneTree &t : trees)
    views.push_back({t.father.data(), t.species.data(), (int)t.father.size()});
  return views;
}

// threads 0: the walk form; -1: the fast form with every pair of multi
// elements by its 2+2 4-sets.
levelCounts geneCounts(const std::vector<geneTree> &trees, const std::vector<int> &blockOf, int n,
                       int threads = 1) {
  levelCounts c{std::vector<int64_t>((size_t)n * n), std::vector<int64_t>((size_t)n * n), 0};
  std::vector<geneTreeView> views = viewsOf(trees);
  if (threads == -1)
    c.quartets = addGeneLevelCountsByPairTerms(views.data(), views.size(), blockOf.data(), n,
                                               c.good.data(), c.bad.data());
  else if (threads == 0)
    c.quartets = addGeneLevelCountsByWalks(views.data(), views.size(), blockOf.data(), n,
                                           c.good.data(), c.bad.data());
  else
    c.quartets = addGeneLevelCounts(views.data(), views.size(), blockOf.data(), n, c.good.data(),
                                    c.bad.data(), threads);
  return c;
}

// The straightforward counts: every 4-set of leaves, its pairing by father
// chains, mapped through blockOf, added as handleQuartet adds a quartet.
levelCounts enumeratedCounts(const std::vector<geneTree> &trees, const std::vector<int> &blockOf,
                             int n) {
  static const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  levelCounts c{std::vector<int64_t>((size_t)n * n), std::vector<int64_t>((size_t)n * n), 0};
  auto add = [&](std::vector<int64_t> &m, int i, int j) {
    m[(size_t)i * n + j]++;
    m[(size_t)j * n + i]++;
  };
  for (const geneTree &tree : trees) {
    chainTree t = chainsOf(tree.father);
    int leaves = (int)t.leafNode.size();
    std::vector<int> element((size_t)leaves);
    for (int r = 0; r < leaves; r++)
      element[(size_t)r] = blockOf[(size_t)tree.species[(size_t)t.leafNode[(size_t)r]]];
    int r[4];
    for (r[0] = 0; r[0] < leaves; r[0]++)
      for (r[1] = r[0] + 1; r[1] < leaves; r[1]++)
        for (r[2] = r[1] + 1; r[2] < leaves; r[2]++)
          for (r[3] = r[2] + 1; r[3] < leaves; r[3]++) {
            int el[4];
            bool distinct = true;
            for (int k = 0; k < 4; k++) {
              el[k] = element[(size_t)r[k]];
              distinct = distinct && el[k] >= 0;
              for (int l = 0; l < k; l++) distinct = distinct && el[l] != el[k];
            }
            if (!distinct) continue;
            int p = pairingOfRanks(t, r);
            if (p < 0) continue;
            int a = el[kPairs[p][0]], b = el[kPairs[p][1]], x = el[kPairs[p][2]],
                y = el[kPairs[p][3]];
            add(c.bad, a, b);
            add(c.bad, x, y);
            add(c.good, a, x);
            add(c.good, a, y);
            add(c.good, b, x);
            add(c.good, b, y);
            c.quartets++;
          }
  }
  return c;
}

// A tree of `leaves` leaves whose leaf of pre-order rank r is species[r].
geneTree withSpecies(const std::vector<int> &father, const std::vector<int> &species) {
  geneTree t{father, std::vector<int>(father.size(), -1)};
  chainTree c = chainsOf(father);
  for (size_t r = 0; r < c.leafNode.size(); r++) t.species[(size_t)c.leafNode[r]] = species[r];
  return t;
}

void expectSame(const levelCounts &got, const levelCounts &want, const std::string &what) {
  EXPECT_EQ(got.quartets, want.quartets) << what;
  EXPECT_EQ(got.good, want.good) << what;
  EXPECT_EQ(got.bad, want.bad) << what;
}

// ---- hand fixtures ----------------------------------------------------------

// ((0,1),(2,3)): nodes 0 root, 1 = (0,1), 2, 3, 4 = (2,3), 5, 6.
const std::vector<int> kFourFather = {-1, 0, 1, 1, 0, 4, 4};

TEST(AddGeneLevelCounts, FourLeavesGiveOneQuartet) {
  std::vector<geneTree> trees = {withSpecies(kFourFather, {0, 1, 2, 3})};
  levelCounts c = geneCounts(trees, {0, 1, 2, 3}, 4);
  EXPECT_EQ(c.quartets, 1);
  std::vector<int64_t> bad = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  std::vector<int64_t> good = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(c.bad, bad);
  EXPECT_EQ(c.good, good);
  // Species 2 and 3 in one element: no 4-set of four elements is left.
  c = geneCounts(trees, {0, 1, 2, 2}, 3);
  EXPECT_EQ(c.quartets, 0);
  EXPECT_EQ(c.bad, std::vector<int64_t>(9, 0));
}

TEST(AddGeneLevelCounts, StarsAndOneBlockCountNothing) {
  std::vector<int> star = {-1, 0, 0, 0, 0, 0, 0};
  std::vector<int> ids = {0, 1, 2, 3, 4, 5};
  std::vector<int> twoLevels = {-1, 0, 1, 1, 1, 1, 0, 6, 6, 6};  // (a,b,c,d),(e,f,g)
  struct fixture {
    const char *name;
    std::vector<geneTree> trees;
    std::vector<int> blockOf;
    int n;
  } fixtures[] = {
      {"star", {withSpecies(star, ids)}, ids, 6},
      {"one block", {withSpecies(twoLevels, {0, 1, 2, 3, 4, 5, 6})}, {0, 0, 0, 0, 0, 0, 0}, 1},
      {"leaves outside the level", {withSpecies(kFourFather, {0, 1, 2, 3})}, {0, 1, 2, -1}, 3},
  };
  for (const fixture &f : fixtures) {
    levelCounts c = geneCounts(f.trees, f.blockOf, f.n);
    EXPECT_EQ(c.quartets, 0) << f.name;
    EXPECT_EQ(c.good, std::vector<int64_t>((size_t)f.n * f.n, 0)) << f.name;
    EXPECT_EQ(c.bad, std::vector<int64_t>((size_t)f.n * f.n, 0)) << f.name;
  }
}

TEST(AddGeneLevelCounts, TreesAndCallsAdd) {
  // ((0,1,2),(3,4),5) with species 0..5 over 5 elements, 4 and 5 together.
  std::vector<int> father = {-1, 0, 1, 1, 1, 0, 5, 5, 0};
  geneTree tree = withSpecies(father, {0, 1, 2, 3, 4, 5});
  std::vector<int> blockOf = {0, 1, 2, 3, 4, 4};
  levelCounts once = geneCounts({tree}, blockOf, 5);
  levelCounts twice = geneCounts({tree, tree}, blockOf, 5);
  expectSame(once, enumeratedCounts({tree}, blockOf, 5), "once");
  ASSERT_GT(once.quartets, 0);
  EXPECT_EQ(twice.quartets, 2 * once.quartets);
  for (size_t i = 0; i < once.good.size(); i++) {
    EXPECT_EQ(twice.good[i], 2 * once.good[i]) << i;
    EXPECT_EQ(twice.bad[i], 2 * once.bad[i]) << i;
  }
  // A second call adds to what the matrices hold.
  std::vector<geneTree> one = {tree};
  std::vector<geneTreeView> views = viewsOf(one);
  int64_t q =
      addGeneLevelCounts(views.data(), 1, blockOf.data(), 5, once.good.data(), once.bad.data());
  EXPECT_EQ(q, twice.quartets / 2);
  EXPECT_EQ(once.good, twice.good);
  EXPECT_EQ(once.bad, twice.bad);
}

// ---- against every 4-set ----------------------------------------------------

const treeKind kKinds[] = {
    {"binary", 2, false, true},
    {"polytomies", 6, false, false},
    {"unary nodes", 4, true, false},
    {"polytomies, two-son root", 6, false, true},
};

// A random block map over `taxa` species: some outside the level, the rest in
// n >= 4 elements of one of five shapes.
std::vector<int> randomBlocks(std::mt19937 *rng, int taxa, int shape, int *n) {
  std::vector<int> blockOf((size_t)taxa, -1);
  std::vector<int> order((size_t)taxa);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), *rng);
  int inside = taxa - (int)((*rng)() % (unsigned)(taxa / 4 + 1));
  if (inside < 4) inside = 4;
  switch (shape) {
    case 0:  // singletons
      *n = inside;
      for (int i = 0; i < inside; i++) blockOf[(size_t)order[(size_t)i]] = i;
      break;
    case 1: {  // one big block and singletons
      int big = 1 + (int)((*rng)() % (unsigned)(inside - 3));
      *n = inside - big + 1;
      for (int i = 0; i < inside; i++)
        blockOf[(size_t)order[(size_t)i]] = i < big ? 0 : i - big + 1;
      break;
    }
    case 2: {  // a few big blocks
      *n = 4 + (int)((*rng)() % 3);
      for (int i = 0; i < inside; i++)
        blockOf[(size_t)order[(size_t)i]] = i < *n ? i : (int)((*rng)() % (unsigned)*n);
      break;
    }
    case 3: {  // pairs of species, spread over the trees: many multi elements
      *n = (inside + 1) / 2;
      for (int i = 0; i < inside; i++) blockOf[(size_t)order[(size_t)i]] = i / 2;
      break;
    }
    default: {  // any number of blocks of any size
      *n = 4 + (int)((*rng)() % (unsigned)(inside - 3));
      for (int i = 0; i < inside; i++)
        blockOf[(size_t)order[(size_t)i]] = i < *n ? i : (int)((*rng)() % (unsigned)*n);
      break;
    }
  }
  // element numbers in a random order, so blocks lie anywhere in the trees
  std::vector<int> rename((size_t)*n);
  std::iota(rename.begin(), rename.end(), 0);
  std::shuffle(rename.begin(), rename.end(), *rng);
  for (int &b : blockOf)
    if (b >= 0) b = rename[(size_t)b];
  return blockOf;
}

// `treeCount` random trees of 4 to `most` leaves drawn from `taxa` species,
// each missing some, now and then with a species twice.
std::vector<geneTree> randomGenes(std::mt19937 *rng, int treeCount, int taxa, int most) {
  std::vector<geneTree> trees;
  for (int i = 0; i < treeCount; i++) {
    const treeKind &kind = kKinds[(*rng)() % 4];
    int leaves = 4 + (int)((*rng)() % (unsigned)(std::min(taxa, most) - 3));
    std::vector<int> species((size_t)taxa);
    std::iota(species.begin(), species.end(), 0);
    std::shuffle(species.begin(), species.end(), *rng);
    species.resize((size_t)leaves);
    if ((*rng)() % 5 == 0) species[0] = species[(size_t)leaves - 1];
    trees.push_back(withSpecies(randomTree(rng, leaves, kind), species));
  }
  return trees;
}

TEST(AddGeneLevelCounts, AgreesWithEveryFourSetOnRandomTrees) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 300; round++) {
    int taxa = 4 + (int)(rng() % 45);
    int shape = round % 5;
    int n = 0;
    std::vector<int> blockOf = randomBlocks(&rng, taxa, shape, &n);
    std::vector<geneTree> trees = randomGenes(&rng, 1 + (int)(rng() % 3), taxa, 40);
    std::string what = "round " + std::to_string(round) + " shape " + std::to_string(shape) +
                       " n " + std::to_string(n);
    levelCounts want = enumeratedCounts(trees, blockOf, n);
    expectSame(geneCounts(trees, blockOf, n, 1), want, what);
    expectSame(geneCounts(trees, blockOf, n, 0), want, what + " walks");
    expectSame(geneCounts(trees, blockOf, n, -1), want, what + " pair terms");
    if (round % 10 == 0) expectSame(geneCounts(trees, blockOf, n, 3), want, what + " threads");
    if (HasFailure()) return;
  }
}

// A multiset of trees counted once per distinct tree, times its weight, is
// the list with each tree written out that often.
TEST(AddGeneLevelCounts, WeightedTreesCountAsTheirRepeatedList) {
  std::mt19937 rng(3203);
  for (int round = 0; round < 200; round++) {
    int taxa = 4 + (int)(rng() % 45);
    int n = 0;
    std::vector<int> blockOf = randomBlocks(&rng, taxa, round % 5, &n);
    std::vector<geneTree> trees = randomGenes(&rng, 1 + (int)(rng() % 8), taxa, 40);
    std::vector<int> weights;
    std::vector<geneTree> repeated;
    for (const geneTree &tree : trees) {
      weights.push_back((int)(rng() % 5));
      for (int k = 0; k < weights.back(); k++) repeated.push_back(tree);
    }
    levelCounts want = geneCounts(repeated, blockOf, n, 1);
    levelCounts got{std::vector<int64_t>((size_t)n * n), std::vector<int64_t>((size_t)n * n), 0};
    std::vector<geneTreeView> views = viewsOf(trees);
    got.quartets =
        addGeneLevelCountsWeighted(views.data(), weights.data(), views.size(), blockOf.data(), n,
                                   got.good.data(), got.bad.data(), 1 + round % 3);
    expectSame(got, want, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

// A level's kept trees stand for the whole trees below it: for a random
// level and a random coarser level below it (its elements merged into
// fewer, some dropped, as a side's block map merges and drops them), the
// counts of the kept trees under the lower map are the counts of the whole
// trees under the composed map, with and without weights, and so are the
// trees the lower level keeps in turn.
TEST(AddGeneLevelCounts, KeptTreesCountAsTheWholeTreesBelow) {
  std::mt19937 rng(4404);
  for (int round = 0; round < 300; round++) {
    int taxa = 6 + (int)(rng() % 45);
    int n = 0;
    std::vector<int> blockOf = randomBlocks(&rng, taxa, round % 5, &n);
    std::vector<geneTree> trees = randomGenes(&rng, 1 + (int)(rng() % 8), taxa, 40);
    std::vector<geneTreeView> views = viewsOf(trees);
    std::vector<int> weights;
    for (size_t t = 0; t < trees.size(); t++) weights.push_back((int)(rng() % 4));
    const int *weighted = round % 2 == 0 ? weights.data() : nullptr;
    // The elements go by species ids of their own, as a level's elements
    // do: element e is species speciesOf[e], which blockOf sends to e.
    std::vector<int> speciesOf((size_t)n, -1);
    for (int sp = 0; sp < taxa; sp++)
      if (blockOf[(size_t)sp] >= 0 && speciesOf[(size_t)blockOf[(size_t)sp]] < 0)
        speciesOf[(size_t)blockOf[(size_t)sp]] = sp;
    levelCounts top{std::vector<int64_t>((size_t)n * n), std::vector<int64_t>((size_t)n * n), 0};
    levelTrees kept;
    top.quartets = addGeneLevelCountsKeeping(views.data(), weighted, views.size(), blockOf.data(),
                                             n, top.good.data(), top.bad.data(), 1 + round % 3,
                                             speciesOf.data(), &kept);
    levelCounts plain{std::vector<int64_t>((size_t)n * n), std::vector<int64_t>((size_t)n * n), 0};
    plain.quartets =
        weighted != nullptr
            ? addGeneLevelCountsWeighted(views.data(), weighted, views.size(), blockOf.data(), n,
                                         plain.good.data(), plain.bad.data(), 1)
            : addGeneLevelCounts(views.data(), views.size(), blockOf.data(), n, plain.good.data(),
                                 plain.bad.data());
    std::string what = "round " + std::to_string(round) + " n " + std::to_string(n);
    expectSame(top, plain, what + ": the level's own counts");

    // The level below: each element to one of m new ones, or dropped.
    int m = 4 + (int)(rng() % (unsigned)std::max(1, n - 3));
    std::vector<int> lower((size_t)n);
    for (int &e : lower) e = rng() % 6 == 0 ? -1 : (int)(rng() % (unsigned)m);
    std::vector<int> lowerOf((size_t)taxa, -1);  // species -> lower element
    for (int sp = 0; sp < taxa; sp++)
      if (blockOf[(size_t)sp] >= 0) lowerOf[(size_t)sp] = lower[(size_t)blockOf[(size_t)sp]];
    std::vector<int> lowerSpecies((size_t)m);
    for (int e = 0; e < m; e++) lowerSpecies[(size_t)e] = 1000 + e;  // names only
    std::vector<geneTreeView> keptViews;
    viewLevelTrees(kept, &keptViews);
    levelCounts fromKept{std::vector<int64_t>((size_t)m * m), std::vector<int64_t>((size_t)m * m),
                         0};
    levelTrees keptBelow;
    fromKept.quartets = addGeneLevelCountsKeeping(
        keptViews.data(), kept.times.data(), keptViews.size(), lowerOf.data(), m,
        fromKept.good.data(), fromKept.bad.data(), 1, lowerSpecies.data(), &keptBelow);
    levelCounts fromWhole{std::vector<int64_t>((size_t)m * m), std::vector<int64_t>((size_t)m * m),
                          0};
    levelTrees wholeBelow;
    fromWhole.quartets = addGeneLevelCountsKeeping(
        views.data(), weighted, views.size(), lowerOf.data(), m, fromWhole.good.data(),
        fromWhole.bad.data(), 1, lowerSpecies.data(), &wholeBelow);
    expectSame(fromKept, fromWhole, what + ": the level below");
    EXPECT_EQ(keptBelow.father, wholeBelow.father) << what;
    EXPECT_EQ(keptBelow.species, wholeBelow.species) << what;
    EXPECT_EQ(keptBelow.weight, wholeBelow.weight) << what;
    EXPECT_EQ(keptBelow.times, wholeBelow.times) << what;
    if (HasFailure()) return;
  }
}

// Several individuals per species: each leaf's species drawn from a few
// individuals of each, so species repeat within a tree, and the block map
// over species adds a second grouping (individual -> species -> element).
TEST(AddGeneLevelCounts, AgreesWithEveryFourSetWithIndividuals) {
  std::mt19937 rng(2027);
  for (int round = 0; round < 300; round++) {
    int taxa = 4 + (int)(rng() % 20);
    int n = 0;
    std::vector<int> blockOf = randomBlocks(&rng, taxa, round % 5, &n);
    int most = 1 + (int)(rng() % 4);
    std::vector<geneTree> trees;
    for (int t = 1 + (int)(rng() % 3); t > 0; t--) {
      std::vector<int> species;
      for (int sp = 0; sp < taxa; sp++) {
        if (rng() % 4 == 0) continue;  // missing from this tree
        for (int k = 1 + (int)(rng() % (unsigned)most); k > 0; k--) species.push_back(sp);
      }
      while (species.size() < 4) species.push_back((int)(rng() % (unsigned)taxa));
      if (species.size() > 36) species.resize(36);
      std::shuffle(species.begin(), species.end(), rng);
      trees.push_back(
          withSpecies(randomTree(&rng, (int)species.size(), kKinds[rng() % 4]), species));
    }
    std::string what = "round " + std::to_string(round) + " n " + std::to_string(n);
    levelCounts want = enumeratedCounts(trees, blockOf, n);
    expectSame(geneCounts(trees, blockOf, n, 1), want, what);
    expectSame(geneCounts(trees, blockOf, n, 0), want, what + " walks");
    expectSame(geneCounts(trees, blockOf, n, -1), want, what + " pair terms");
    if (HasFailure()) return;
  }
}

// Trees too big to enumerate: the fast form against the walk form, and a tree
// with so many multi elements that the fast form hands their pairs to the walk.
TEST(AddGeneLevelCounts, AgreesWithTheWalksOnBigTrees) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; round++) {
    int taxa = 100 + (int)(rng() % 200);
    int shape = round % 5;
    int n = 0;
    std::vector<int> blockOf = randomBlocks(&rng, taxa, shape, &n);
    std::vector<geneTree> trees = randomGenes(&rng, 2, taxa, 300);
    std::string what = "round " + std::to_string(round) + " shape " + std::to_string(shape);
    levelCounts walks = geneCounts(trees, blockOf, n, 0);
    expectSame(geneCounts(trees, blockOf, n, 2), walks, what);
    expectSame(geneCounts(trees, blockOf, n, -1), walks, what + " pair terms");
  }
  // 400 species in 200 pairs spread at random: about 200 multi elements over
  // some 800 nodes, past the tables' limit.
  std::vector<int> blockOf(400);
  for (int i = 0; i < 400; i++) blockOf[(size_t)i] = i / 2;
  std::vector<int> species(400);
  std::iota(species.begin(), species.end(), 0);
  std::shuffle(species.begin(), species.end(), rng);
  std::vector<geneTree> trees = {withSpecies(randomTree(&rng, 400, kKinds[0]), species)};
  expectSame(geneCounts(trees, blockOf, 200, 1), geneCounts(trees, blockOf, 200, 0), "pairs");
}

}  // namespace
