// The score of a tree against gene trees: the pattern sums of one table
// against its 4-sets of leaves, and whole scores against every 4-set of every
// gene tree judged by father chains in both trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/gene_score.h"

namespace {

// ---- one table ----------------------------------------------------------

// The pattern sums by the 4-sets of the table's leaves: a 4-set counts when
// its leaves lie in three rows and in three columns, by how the pair sharing a
// row and the pair sharing a column meet.
pairPatterns enumeratedPatterns(const std::vector<long long> &m, int rows, int cols) {
  std::vector<int> row, col;
  for (int i = 0; i < rows; i++)
    for (int p = 0; p < cols; p++)
      for (long long k = 0; k < m[(size_t)(i * cols + p)]; k++) {
        row.push_back(i);
        col.push_back(p);
      }
  // The two of the four that share a line, as a bit mask; 0 unless the four
  // lie in exactly three lines.
  auto together = [](const int line[4]) {
    int mask = 0, pairs = 0;
    for (int a = 0; a < 4; a++)
      for (int b = a + 1; b < 4; b++)
        if (line[a] == line[b]) {
          mask = 1 << a | 1 << b;
          pairs++;
        }
    return pairs == 1 ? mask : 0;
  };
  pairPatterns sums = {0, 0, 0};
  int n = (int)row.size();
  int q[4];
  for (q[0] = 0; q[0] < n; q[0]++)
    for (q[1] = q[0] + 1; q[1] < n; q[1]++)
      for (q[2] = q[1] + 1; q[2] < n; q[2]++)
        for (q[3] = q[2] + 1; q[3] < n; q[3]++) {
          int r[4], c[4];
          for (int k = 0; k < 4; k++) {
            r[k] = row[(size_t)q[k]];
            c[k] = col[(size_t)q[k]];
          }
          int a = together(r), b = together(c);
          if (a == 0 || b == 0) continue;
          if (a == b)
            sums.samePair++;
          else if ((a & b) != 0)
            sums.oneShared++;
          else
            sums.swapped++;
        }
  return sums;
}

std::string tableText(const std::vector<long long> &m, int rows, int cols) {
  std::string s = std::to_string(rows) + "x" + std::to_string(cols) + ":";
  for (int i = 0; i < rows; i++) {
    s += " [";
    for (int p = 0; p < cols; p++) s += (p ? " " : "") + std::to_string(m[(size_t)(i * cols + p)]);
    s += "]";
  }
  return s;
}

TEST(CountPairPatterns, AgreesWithTheFourSetsOfRandomTables) {
  std::mt19937 rng(11);
  int shown = 0;
  for (int round = 0; round < 3000; round++) {
    int rows = 1 + (int)(rng() % 6), cols = 1 + (int)(rng() % 6);
    // Sparse tables now and then, as most pairs of nodes give; at most 16 leaves.
    int most = round % 3 == 0 ? 1 : 3;
    std::vector<long long> m((size_t)(rows * cols));
    long long total = 0;
    for (long long &x : m) {
      x = (long long)(rng() % (unsigned)(most + 1));
      if (total + x > 16) x = 0;
      total += x;
    }
    pairPatterns got, want = enumeratedPatterns(m, rows, cols);
    countPairPatterns(m.data(), rows, cols, &got);
    bool same = got.samePair == want.samePair && got.oneShared == want.oneShared &&
                got.swapped == want.swapped;
    EXPECT_TRUE(same) << tableText(m, rows, cols) << ": got " << wideDecimal(got.samePair) << " "
                      << wideDecimal(got.oneShared) << " " << wideDecimal(got.swapped) << ", want "
                      << wideDecimal(want.samePair) << " " << wideDecimal(want.oneShared) << " "
                      << wideDecimal(want.swapped);
    if (!same && ++shown == 5) return;
  }
}

// 2^27 leaves in each cell of a 3x3 table: sums near 2^113, past 64 bits.
TEST(CountPairPatterns, LargeCellsNeedNoMoreThan128Bits) {
  const long long n = 1ll << 27;
  std::vector<long long> m(9, n);
  pairPatterns got;
  countPairPatterns(m.data(), 3, 3, &got);
  // Every row and every column has three cells of n leaves.  samePair: a cell's
  // pair times the n^2 * 2 pairs in the 2x2 table left; oneShared: for x's cell,
  // y in 2 cells of its row, z in 2 of its column, w in the one cell left;
  // swapped: 9 cells times (n^2 pairs in the row's other two cells) squared.
  wideCount w = (wideCount)n;
  EXPECT_EQ(wideDecimal(got.samePair), wideDecimal(9 * (w * (w - 1) / 2) * (2 * w * w)));
  EXPECT_EQ(wideDecimal(got.oneShared), wideDecimal(9 * w * (2 * w) * (2 * w) * w));
  EXPECT_EQ(wideDecimal(got.swapped), wideDecimal(9 * (w * w) * (w * w)));
}

// ---- whole scores -------------------------------------------------------

struct speciesTree {
  std::vector<int> father, species;  // species -1 on internal nodes
};

// The tree `father` with its leaf of pre-order rank r carrying ids[r].
speciesTree withSpecies(const std::vector<int> &father, const std::vector<int> &ids) {
  speciesTree t{father, std::vector<int>(father.size(), -1)};
  chainTree c = chainsOf(father);
  for (size_t r = 0; r < c.leafNode.size(); r++) t.species[(size_t)c.leafNode[r]] = ids[r];
  return t;
}

struct scoreCounts {
  wideCount quartets, satisfied, contradicted, unresolved, missing;
};

std::string countsText(const scoreCounts &s) {
  return wideDecimal(s.quartets) + " quartets: " + wideDecimal(s.satisfied) + " satisfied, " +
         wideDecimal(s.contradicted) + " contradicted, " + wideDecimal(s.unresolved) +
         " unresolved, " + wideDecimal(s.missing) + " missing";
}

bool sameCounts(const scoreCounts &a, const scoreCounts &b) {
  return a.quartets == b.quartets && a.satisfied == b.satisfied &&
         a.contradicted == b.contradicted && a.unresolved == b.unresolved && a.missing == b.missing;
}

scoreCounts scored(const speciesTree &tree, const std::vector<speciesTree> &genes, int threads) {
  std::vector<geneTreeView> views;
  for (const speciesTree &g : genes)
    views.push_back({g.father.data(), g.species.data(), (int)g.father.size()});
  geneScore s;
  scoreGeneTrees(tree.father.data(), tree.species.data(), (int)tree.father.size(), views.data(),
                 views.size(), threads, &s);
  return {s.quartets, s.satisfied, s.contradicted, s.unresolved, s.missing};
}

// Every 4-set of four different species of every gene tree, its pairing in
// the gene tree and in the tree by father chains.
scoreCounts enumeratedScore(const speciesTree &tree, const std::vector<speciesTree> &genes) {
  chainTree t = chainsOf(tree.father);
  std::map<int, int> nodeOf;
  for (int v : t.leafNode) nodeOf[tree.species[(size_t)v]] = v;
  scoreCounts s = {0, 0, 0, 0, 0};
  for (const speciesTree &gene : genes) {
    chainTree g = chainsOf(gene.father);
    int leaves = (int)g.leafNode.size();
    std::vector<int> inTree((size_t)leaves);
    for (int r = 0; r < leaves; r++) {
      auto at = nodeOf.find(gene.species[(size_t)g.leafNode[(size_t)r]]);
      inTree[(size_t)r] = at == nodeOf.end() ? -1 : at->second;
    }
    int r[4];
    for (r[0] = 0; r[0] < leaves; r[0]++)
      for (r[1] = r[0] + 1; r[1] < leaves; r[1]++)
        for (r[2] = r[1] + 1; r[2] < leaves; r[2]++)
          for (r[3] = r[2] + 1; r[3] < leaves; r[3]++) {
            int sp[4];
            for (int k = 0; k < 4; k++) sp[k] = gene.species[(size_t)g.leafNode[(size_t)r[k]]];
            std::sort(sp, sp + 4);
            if (std::adjacent_find(sp, sp + 4) != sp + 4) continue;  // a species twice
            int pg = pairingOfRanks(g, r);
            if (pg < 0) continue;
            s.quartets++;
            int node[4];
            bool missing = false;
            for (int k = 0; k < 4; k++) {
              node[k] = inTree[(size_t)r[k]];
              missing = missing || node[k] < 0;
            }
            if (missing) {
              s.missing++;
              continue;
            }
            int pt = pairingByPaths(t, node);
            if (pt < 0)
              s.unresolved++;
            else if (pt == pg)
              s.satisfied++;
            else
              s.contradicted++;
          }
  }
  return s;
}

TEST(ScoreGeneTrees, SmallTreesByHand) {
  // ((0,1),(2,3)) with node 4 on top: 0 root, 1 = (0,1), 2, 3, 4 = (2,3), 5, 6.
  const std::vector<int> four = {-1, 0, 1, 1, 0, 4, 4};
  const std::vector<int> star = {-1, 0, 0, 0, 0, 0};
  // ((a,b),c,(d,e)).
  const std::vector<int> five = {-1, 0, 1, 1, 0, 0, 5, 5};
  struct fixture {
    const char *name;
    speciesTree tree;
    std::vector<speciesTree> genes;
    scoreCounts want;
  } fixtures[] = {
      {"the same quartet",
       withSpecies(four, {0, 1, 2, 3}),
       {withSpecies(four, {3, 2, 1, 0})},
       {1, 1, 0, 0, 0}},
      {"another pairing",
       withSpecies(four, {0, 1, 2, 3}),
       {withSpecies(four, {0, 2, 1, 3})},
       {1, 0, 1, 0, 0}},
      {"a polytomy in the tree",
       withSpecies(star, {0, 1, 2, 3, 4}),
       {withSpecies(five, {0, 1, 2, 3, 4})},
       {5, 0, 0, 5, 0}},
      {"a polytomy in the gene tree",
       withSpecies(five, {0, 1, 2, 3, 4}),
       {withSpecies(star, {0, 1, 2, 3, 4})},
       {0, 0, 0, 0, 0}},
      // Of the five 4-sets of ((0,1),2,(3,9)), the four with 9 are missing.
      {"a species the tree lacks",
       withSpecies(five, {0, 1, 2, 3, 4}),
       {withSpecies(five, {0, 1, 2, 3, 9})},
       {5, 1, 0, 0, 4}},
      // The tree ((0,3),2,(1,4)) cut down to 0 1 3 4 is 03|14, the gene tree 01|34.
      {"leaves the gene tree lacks",
       withSpecies(five, {0, 3, 2, 1, 4}),
       {withSpecies(four, {0, 1, 3, 4})},
       {1, 0, 1, 0, 0}},
      {"gene trees of fewer than four leaves",
       withSpecies(four, {0, 1, 2, 3}),
       {withSpecies({-1, 0, 0, 0}, {0, 1, 2}), withSpecies({-1}, {3})},
       {0, 0, 0, 0, 0}},
      {"a tree of one leaf",
       withSpecies({-1}, {7}),
       {withSpecies(four, {0, 1, 7, 3})},
       {1, 0, 0, 0, 1}},
      {"no gene tree", withSpecies(four, {0, 1, 2, 3}), {}, {0, 0, 0, 0, 0}},
      // ((0,1),0,(2,3)): 01|23 twice, once for each leaf of species 0.
      {"a species twice",
       withSpecies(four, {0, 1, 2, 3}),
       {withSpecies(five, {0, 1, 0, 2, 3})},
       {2, 2, 0, 0, 0}},
      {"a species twice, another pairing",
       withSpecies(four, {0, 2, 1, 3}),
       {withSpecies(five, {0, 1, 0, 2, 3})},
       {2, 0, 2, 0, 0}},
      // ((0,1),0,(2,9)): 01|29 and 01|29 with the other 0, both missing.
      {"a species twice, one the tree lacks",
       withSpecies(four, {0, 1, 2, 3}),
       {withSpecies(five, {0, 1, 0, 2, 9})},
       {2, 0, 0, 0, 2}},
      {"only three species",
       withSpecies(four, {0, 1, 2, 3}),
       {withSpecies(five, {0, 1, 0, 2, 2}), withSpecies(four, {1, 1, 1, 1})},
       {0, 0, 0, 0, 0}},
  };
  for (const fixture &f : fixtures) {
    scoreCounts got = scored(f.tree, f.genes, 1);
    EXPECT_TRUE(sameCounts(got, f.want)) << f.name << ": " << countsText(got);
    EXPECT_TRUE(sameCounts(enumeratedScore(f.tree, f.genes), f.want)) << f.name;
  }
}

const treeKind kKinds[] = {
    {"binary", 2, false, false},
    {"binary, two-son root", 2, false, true},
    {"up to three sons", 3, false, false},
    {"polytomies of any width", 0, false, false},
    {"one-son nodes", 3, true, false},
    {"one-son nodes, polytomies, two-son root", 6, true, true},
};
const int kKindCount = (int)(sizeof kKinds / sizeof kKinds[0]);

// Species ids 0..taxa-1 shuffled, spread out, or near the largest id (so the
// tree's ids need the sorted lookup).
std::vector<int> randomIds(std::mt19937 *rng, int taxa) {
  std::vector<int> ids((size_t)taxa);
  int shape = (int)((*rng)() % 3);
  for (int i = 0; i < taxa; i++)
    ids[(size_t)i] = shape == 0 ? i : shape == 1 ? 3 + 7919 * i : INT_MAX - 8 - 1000003 * i;
  std::shuffle(ids.begin(), ids.end(), *rng);
  return ids;
}

// A tree of the kind over the first `leaves` ids after a shuffle.
speciesTree randomSpeciesTree(std::mt19937 *rng, std::vector<int> ids, int leaves,
                              const treeKind &kind) {
  std::shuffle(ids.begin(), ids.end(), *rng);
  ids.resize((size_t)leaves);
  return withSpecies(randomTree(rng, leaves, kind), ids);
}

// A tree over most of `taxa` ids and gene trees of 1 to 30 leaves over the
// same ids, each lacking some of the tree's species and holding some the tree
// lacks.
TEST(ScoreGeneTrees, AgreesWithEveryFourSetOnRandomTrees) {
  std::mt19937 rng(2027);
  for (int round = 0; round < 400; round++) {
    int taxa = 4 + (int)(rng() % 27);
    std::vector<int> ids = randomIds(&rng, taxa);
    const treeKind &kind = kKinds[round % kKindCount];
    const treeKind &geneKind = kKinds[(round / kKindCount) % kKindCount];
    int treeLeaves = taxa - (int)(rng() % (unsigned)(taxa / 3 + 1));
    speciesTree tree = randomSpeciesTree(&rng, ids, treeLeaves, kind);
    std::vector<speciesTree> genes;
    for (int k = 1 + (int)(rng() % 3); k > 0; k--) {
      int leaves = round % 20 == 0 ? 1 + (int)(rng() % 4) : 4 + (int)(rng() % (unsigned)(taxa - 3));
      genes.push_back(randomSpeciesTree(&rng, ids, leaves, geneKind));
    }
    scoreCounts want = enumeratedScore(tree, genes), got = scored(tree, genes, 1);
    EXPECT_TRUE(sameCounts(got, want))
        << "round " << round << ", tree " << kind.name << ", gene trees " << geneKind.name
        << ": got " << countsText(got) << ", want " << countsText(want);
    if (HasFailure()) return;
  }
}

// A gene tree over `ids` with 1 to `most` leaves of each, in a random order.
speciesTree randomIndividualsTree(std::mt19937 *rng, const std::vector<int> &ids, int most,
                                  const treeKind &kind) {
  std::vector<int> leaves;
  for (int id : ids)
    for (int k = 1 + (int)((*rng)() % (unsigned)most); k > 0; k--) leaves.push_back(id);
  std::shuffle(leaves.begin(), leaves.end(), *rng);
  return withSpecies(randomTree(rng, (int)leaves.size(), kind), leaves);
}

// Gene trees with 1 to 4 leaves of each of their species: the 4-sets of four
// different species count, each choice of individuals once.
TEST(ScoreGeneTrees, AgreesWithEveryFourSetWithSeveralLeavesOfASpecies) {
  std::mt19937 rng(4049);
  for (int round = 0; round < 400; round++) {
    int taxa = 4 + (int)(rng() % 13);
    std::vector<int> ids = randomIds(&rng, taxa);
    const treeKind &kind = kKinds[round % kKindCount];
    const treeKind &geneKind = kKinds[(round / kKindCount) % kKindCount];
    int treeLeaves = taxa - (int)(rng() % (unsigned)(taxa / 3 + 1));
    speciesTree tree = randomSpeciesTree(&rng, ids, treeLeaves, kind);
    std::vector<speciesTree> genes;
    for (int k = 1 + (int)(rng() % 3); k > 0; k--) {
      std::vector<int> some(ids);
      std::shuffle(some.begin(), some.end(), rng);
      some.resize((size_t)(1 + rng() % (unsigned)std::min(taxa, 9)));
      genes.push_back(randomIndividualsTree(&rng, some, 1 + (int)(rng() % 4), geneKind));
    }
    scoreCounts want = enumeratedScore(tree, genes), got = scored(tree, genes, 1);
    EXPECT_TRUE(sameCounts(got, want))
        << "round " << round << ", tree " << kind.name << ", gene trees " << geneKind.name
        << ": got " << countsText(got) << ", want " << countsText(want);
    if (HasFailure()) return;
  }
}

// Past 2^14 common leaves the sums are formed in 128 bits.  A gene tree that
// is the binary tree with each species' leaf replaced by a subtree of its
// 1 to 7 individuals resolves every 4-set of four different species as the
// tree does: all satisfied, the products of the species' leaf counts.
TEST(ScoreGeneTrees, ManyIndividualsAllSatisfied) {
  std::mt19937 rng(77);
  const int taxa = 5000;
  std::vector<int> ids(taxa);
  std::iota(ids.begin(), ids.end(), 0);
  std::vector<int> father = randomTree(&rng, taxa, kKinds[0]);
  speciesTree tree = withSpecies(father, ids);
  // The gene tree: the tree's nodes in pre-order, each leaf followed by the
  // subtree of its individuals.
  speciesTree gene;
  std::vector<int> newNode(father.size());
  std::vector<int> sons(father.size(), 0);
  for (size_t v = 1; v < father.size(); v++) sons[(size_t)father[v]]++;
  wideCount e1 = 0, e2 = 0, e3 = 0, e4 = 0;
  long long leaves = 0;
  for (size_t v = 0; v < father.size(); v++) {
    newNode[v] = (int)gene.father.size();
    gene.father.push_back(v > 0 ? newNode[(size_t)father[v]] : -1);
    gene.species.push_back(-1);
    if (sons[v] > 0) continue;
    int individuals = 1 + (int)(rng() % 7);
    leaves += individuals;
    wideCount s = (wideCount)individuals;
    e4 += e3 * s;
    e3 += e2 * s;
    e2 += e1 * s;
    e1 += s;
    if (individuals == 1) {
      gene.species.back() = tree.species[v];
      continue;
    }
    std::vector<int> below = randomTree(&rng, individuals, kKinds[3]);
    int base = (int)gene.father.size() - 1;
    for (size_t k = 1; k < below.size(); k++) {
      gene.father.push_back(base + below[k]);
      gene.species.push_back(-1);
    }
    for (int leaf : chainsOf(below).leafNode) gene.species[(size_t)(base + leaf)] = tree.species[v];
  }
  ASSERT_GT(leaves, 1 << 14);
  scoreCounts got = scored(tree, {gene}, 1);
  EXPECT_TRUE(sameCounts(got, {e4, e4, 0, 0, 0})) << countsText(got);
}

// Trees too big to enumerate, some with several leaves of a species, shared
// among threads: the same counts for any number of threads, and each class
// adds up.
TEST(ScoreGeneTrees, ThreadsGiveTheSameCounts) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; round++) {
    int taxa = 60 + (int)(rng() % 60);
    std::vector<int> ids = randomIds(&rng, taxa);
    speciesTree tree = randomSpeciesTree(&rng, ids, taxa - 5, kKinds[round % kKindCount]);
    std::vector<speciesTree> genes;
    for (int k = 0; k < 30; k++)
      genes.push_back(randomSpeciesTree(&rng, ids, 10 + (int)(rng() % (unsigned)(taxa - 9)),
                                        kKinds[rng() % (unsigned)kKindCount]));
    // And gene trees with several leaves of a species.
    for (int k = 0; k < 10; k++) {
      std::vector<int> some(ids);
      std::shuffle(some.begin(), some.end(), rng);
      some.resize((size_t)(10 + rng() % 30));
      genes.push_back(randomIndividualsTree(&rng, some, 4, kKinds[rng() % (unsigned)kKindCount]));
    }
    scoreCounts one = scored(tree, genes, 1), four = scored(tree, genes, 4);
    EXPECT_TRUE(sameCounts(one, four)) << "round " << round << ": 1 thread " << countsText(one)
                                       << ", 4 threads " << countsText(four);
    EXPECT_EQ(wideDecimal(one.satisfied + one.contradicted + one.unresolved + one.missing),
              wideDecimal(one.quartets));
    EXPECT_TRUE(one.satisfied > 0);
  }
}

}  // namespace
