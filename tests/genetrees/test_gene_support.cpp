// Branch counts from gene trees: small trees worked by hand, every count on
// random species and gene trees against the 4-sets enumerated and paired by
// walking father chains, in 64-bit and in 128-bit sums, and the same counts on
// 1 and on 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/gene_support.h"
#include "io/name_map.h"

// The same routine with every sum in 128 bits, as gene trees of more than
// 2^15 leaves have it (built from the same source under this name).
void geneBranchCountsWide(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                          const geneTreeView *genes, size_t geneCount, int threads,
                          std::vector<branchCounts> *counts);

namespace {

// A branch's counts as plain numbers: x[0], x[1], x[2], m.
using countRow = std::array<long long, 4>;

countRow rowOf(const branchCounts &c) {
  countRow row;
  for (int p = 0; p < 3; p++) row[(size_t)p] = (long long)c.x[p];
  row[3] = (long long)c.m;
  return row;
}

std::string describe(const countRow &row) {
  return "x = " + std::to_string(row[0]) + " " + std::to_string(row[1]) + " " +
         std::to_string(row[2]) + ", m = " + std::to_string(row[3]);
}

// Gene trees as views, with the arrays they borrow.
struct geneTrees {
  std::vector<std::vector<int>> father, species;
  std::vector<geneTreeView> views;
};

void addGeneTree(geneTrees *g, std::vector<int> father, std::vector<int> species) {
  g->father.push_back(std::move(father));
  g->species.push_back(std::move(species));
}

void makeViews(geneTrees *g) {
  g->views.clear();
  for (size_t i = 0; i < g->father.size(); i++)
    g->views.push_back({g->father[i].data(), g->species[i].data(), (int)g->father[i].size()});
}

// ---- trees worked by hand ----

struct handCase {
  const char *species;  // the species tree
  const char *genes;    // one or more gene trees
  countRow want;        // at the species tree's only branch
};

// Taxa a..e are ids 0..4 and z is 9; only the species tree's taxa have ranks,
// and largestId is 4, so z lies beyond it.
TEST(geneBranchCounts, SmallTreesByHand) {
  const handCase cases[] = {
      // Ranks a0 b1 c2 d3; the sides tie, so c, d (without rank 0) are the
      // listed quadrants A, B and a, b are C, D: x[0] is cd|ab, x[1] ca|db,
      // x[2] cb|da.
      {"((a,b),(c,d));", "((a,b),(c,d));", {1, 0, 0, 1}},
      {"((a,b),(c,d));", "((a,c),(b,d));", {0, 1, 0, 1}},
      {"((a,b),(c,d));", "((a,d),(b,c));", {0, 0, 1, 1}},
      {"((a,b),(c,d));", "((a,b),c,d);", {1, 0, 0, 1}},  // three sons at the root: still ab|cd
      {"((a,b),(c,d));", "(a,b,c,d);", {0, 0, 0, 1}},    // a star resolves nothing
      {"((a,b),(c,d));", "(a,(b,c));", {0, 0, 0, 1}},    // d missing
      {"((a,b),(c,d));", "((a,e),(b,(c,d)));", {1, 0, 0, 1}},  // e is no species-tree leaf
      {"((a,b),(c,d));", "(a,(b,(c,(d,z))));", {1, 0, 0, 1}},  // z is beyond largestId
      {"((a,b),(c,d));", "((a,b),(c,d)); ((a,c),(b,d)); ((a,b),c,d);", {2, 1, 0, 1}},
      // A polytomy next to the branch: a, b listed (A, B), c, d, e the other
      // side's C, D, E; m = 1 * 3.  Which of x[1], x[2] a pairing lands in
      // depends on the order of the other side's quadrants.
      {"(a,b,(c,d,e));", "((a,b),(c,d),e);", {3, 0, 0, 3}},
      {"(a,b,(c,d,e));", "((a,c),(b,e),d);", {0, 3, 0, 3}},
      {"(a,b,(c,d,e));", "((a,e),(b,c),d);", {0, 0, 3, 3}},
      {"(a,b,(c,d,e));", "((a,d),(b,c,e));", {0, 1, 1, 3}},  // a, b, c, e meet at one node
  };
  nameMap map;
  std::string error;
  const char *names[] = {"a", "b", "c", "d", "e"};
  for (int id = 0; id < 5; id++) ASSERT_TRUE(addMapEntry(&map, id, names[id], &error));
  ASSERT_TRUE(addMapEntry(&map, 9, "z", &error));
  for (const handCase &c : cases) {
    geneSet speciesSet, geneSetRead;
    ASSERT_TRUE(readGeneSet("s.tre", c.species, &map, "names", &speciesSet, &error)) << error;
    ASSERT_TRUE(readGeneSet("g.tre", c.genes, &map, "names", &geneSetRead, &error)) << error;
    const geneTree &st = speciesSet.trees[0];
    treeBranches tree;
    findTreeBranches(st.father.data(), (int)st.father.size(), &tree);
    ASSERT_EQ(tree.branches.size(), 1u) << c.species;
    std::vector<int> rankOfSpecies(5, -1);
    for (size_t r = 0; r < st.idOfRank.size(); r++) rankOfSpecies[(size_t)st.idOfRank[r]] = (int)r;
    std::vector<std::vector<int>> species;
    std::vector<geneTreeView> views;
    makeGeneTreeViews(geneSetRead, &species, &views);
    std::vector<branchCounts> counts;
    geneBranchCounts(tree, rankOfSpecies.data(), 4, views.data(), views.size(), 1, &counts);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(describe(rowOf(counts[0])), describe(c.want)) << c.species << " with " << c.genes;
  }
}

// ---- against the 4-sets enumerated ----

const treeKind kKinds[] = {
    {"binary, two-son root", 2, false, true},
    {"binary, three-son root", 3, false, false},
    {"polytomies", 5, false, false},
    {"polytomies, one-son nodes, two-son root", 4, true, true},
    {"wide polytomies, one-son nodes", 0, true, false},
};

// Every branch's counts found by enumerating the 4-sets: of the gene trees'
// leaves, classified by quadrantOfRank and paired by pairingByPaths, and of
// the species tree's ranks for m.
std::vector<countRow> countsByEnumeration(const treeBranches &tree,
                                          const std::vector<int> &rankOfSpecies,
                                          const geneTrees &genes) {
  std::vector<countRow> rows(tree.branches.size(), countRow{0, 0, 0, 0});
  int largestId = (int)rankOfSpecies.size() - 1;
  for (size_t b = 0; b < tree.branches.size(); b++) {
    const treeBranch &br = tree.branches[b];
    int L = tree.leaves;
    for (int r0 = 0; r0 < L; r0++)
      for (int r1 = r0 + 1; r1 < L; r1++)
        for (int r2 = r1 + 1; r2 < L; r2++)
          for (int r3 = r2 + 1; r3 < L; r3++) {
            int q[4] = {quadrantOfRank(br, r0), quadrantOfRank(br, r1), quadrantOfRank(br, r2),
                        quadrantOfRank(br, r3)};
            int listedCount = 0;
            bool distinct = true;
            for (int i = 0; i < 4; i++) {
              listedCount += q[i] < br.listed;
              for (int j = i + 1; j < 4; j++) distinct = distinct && q[i] != q[j];
            }
            rows[b][3] += distinct && listedCount == 2;
          }
  }
  for (size_t g = 0; g < genes.father.size(); g++) {
    chainTree chains = chainsOf(genes.father[g]);
    std::vector<int> nodes, ranks;  // the gene leaves of species-tree species
    for (int node : chains.leafNode) {
      int id = genes.species[g][(size_t)node];
      if (id > largestId || rankOfSpecies[(size_t)id] < 0) continue;
      nodes.push_back(node);
      ranks.push_back(rankOfSpecies[(size_t)id]);
    }
    int n = (int)nodes.size();
    for (int i0 = 0; i0 < n; i0++)
      for (int i1 = i0 + 1; i1 < n; i1++)
        for (int i2 = i1 + 1; i2 < n; i2++)
          for (int i3 = i2 + 1; i3 < n; i3++) {
            const int pick[4] = {i0, i1, i2, i3};
            for (size_t b = 0; b < tree.branches.size(); b++) {
              const treeBranch &br = tree.branches[b];
              // Roles a, b (listed, lower quadrant first), c, d (other, likewise).
              std::vector<std::pair<int, int>> listed, other;  // (quadrant, gene node)
              for (int k : pick) {
                int q = quadrantOfRank(br, ranks[(size_t)k]);
                (q < br.listed ? listed : other).push_back({q, nodes[(size_t)k]});
              }
              if (listed.size() != 2 || other.size() != 2) continue;
              if (listed[0].first == listed[1].first || other[0].first == other[1].first) continue;
              if (listed[0].first > listed[1].first) std::swap(listed[0], listed[1]);
              if (other[0].first > other[1].first) std::swap(other[0], other[1]);
              const int role[4] = {listed[0].second, listed[1].second, other[0].second,
                                   other[1].second};
              int p = pairingByPaths(chains, role);
              if (p >= 0) rows[b][(size_t)p]++;
            }
          }
  }
  return rows;
}

// A species tree of `leaves` leaves whose leaf ranks carry distinct random ids
// out of 0..largestId, the others mapped to no rank.
std::vector<int> speciesTreeIds(std::mt19937 *rng, int leaves, int largestId,
                                std::vector<int> *rankOfSpecies) {
  std::vector<int> ids((size_t)largestId + 1);
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), *rng);
  ids.resize((size_t)leaves);
  rankOfSpecies->assign((size_t)largestId + 1, -1);
  for (int r = 0; r < leaves; r++) (*rankOfSpecies)[(size_t)ids[(size_t)r]] = r;
  return ids;
}

// A random gene tree of `kind` over distinct ids drawn from 0..idLimit-1.
void addRandomGene(std::mt19937 *rng, const treeKind &kind, int leaves, int idLimit,
                   geneTrees *genes) {
  std::vector<int> father = randomTree(rng, leaves, kind);
  std::vector<int> ids((size_t)idLimit);
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), *rng);
  chainTree chains = chainsOf(father);
  std::vector<int> species(father.size(), -1);
  for (size_t r = 0; r < chains.leafNode.size(); r++) species[(size_t)chains.leafNode[r]] = ids[r];
  addGeneTree(genes, father, species);
}

// Each round: a species tree of every kind, up to 30 leaves, its ids among
// 0..largestId (some ids no leaf of it); three gene trees of random kinds over
// ids up to a few past largestId, each holding some of the species and some
// ids that are no leaf of the species tree.
TEST(geneBranchCounts, EveryCountMatchesTheEnumerated4Sets) {
  std::mt19937 rng(23);
  int branches = 0, wider = 0;  // wider: branches next to a polytomy
  long long resolved = 0;
  for (const treeKind &kind : kKinds)
    for (int round = 0; round < 60; round++) {
      int leaves = 4 + (int)(rng() % 27);
      int largestId = leaves + (int)(rng() % 5);
      std::vector<int> rankOfSpecies;
      speciesTreeIds(&rng, leaves, largestId, &rankOfSpecies);
      std::vector<int> father = randomTree(&rng, leaves, kind);
      treeBranches tree;
      findTreeBranches(father.data(), (int)father.size(), &tree);
      geneTrees genes;
      int idLimit = largestId + 1 + (int)(rng() % 4);
      for (int g = 0; g < 3; g++) {
        const treeKind &geneKind = kKinds[rng() % (sizeof kKinds / sizeof kKinds[0])];
        int geneLeaves = 1 + (int)(rng() % (unsigned)std::min(30, idLimit));
        addRandomGene(&rng, geneKind, geneLeaves, idLimit, &genes);
      }
      makeViews(&genes);
      std::vector<branchCounts> counts, wide;
      geneBranchCounts(tree, rankOfSpecies.data(), largestId, genes.views.data(),
                       genes.views.size(), 1, &counts);
      geneBranchCountsWide(tree, rankOfSpecies.data(), largestId, genes.views.data(),
                           genes.views.size(), 1, &wide);
      std::vector<countRow> want = countsByEnumeration(tree, rankOfSpecies, genes);
      ASSERT_EQ(counts.size(), want.size());
      ASSERT_EQ(wide.size(), want.size());
      for (size_t b = 0; b < want.size(); b++) {
        const treeBranch &br = tree.branches[b];
        EXPECT_EQ(describe(rowOf(counts[b])), describe(want[b]))
            << kind.name << ", round " << round << ", branch " << b << " of "
            << tree.branches.size() << " (" << br.listed << " + " << br.other << " quadrants)";
        EXPECT_EQ(describe(rowOf(wide[b])), describe(want[b]))
            << "128-bit sums: " << kind.name << ", round " << round << ", branch " << b;
        resolved += want[b][0] + want[b][1] + want[b][2];
        wider += br.listed + br.other > 4;
      }
      branches += (int)want.size();
    }
  // The rounds must reach many branches and many resolved 4-sets to mean much.
  EXPECT_GT(branches, 2000);
  EXPECT_GT(wider, 1000);
  EXPECT_GT(resolved, 100000);
}

// Many gene trees, shared among 4 threads, against 1 thread; one tree and no
// tree, and a species tree without a branch.
TEST(geneBranchCounts, ThreadsDoNotChangeTheCounts) {
  std::mt19937 rng(5);
  for (const treeKind &kind : kKinds) {
    int leaves = 60;
    std::vector<int> rankOfSpecies;
    speciesTreeIds(&rng, leaves, 69, &rankOfSpecies);
    std::vector<int> father = randomTree(&rng, leaves, kind);
    treeBranches tree;
    findTreeBranches(father.data(), (int)father.size(), &tree);
    geneTrees genes;
    for (int g = 0; g < 41; g++) addRandomGene(&rng, kKinds[g % 5], 20 + g, 72, &genes);
    makeViews(&genes);
    for (size_t geneCount : {(size_t)41, (size_t)1, (size_t)0}) {
      std::vector<branchCounts> one, four;
      geneBranchCounts(tree, rankOfSpecies.data(), 69, genes.views.data(), geneCount, 1, &one);
      geneBranchCounts(tree, rankOfSpecies.data(), 69, genes.views.data(), geneCount, 4, &four);
      ASSERT_EQ(one.size(), tree.branches.size());
      ASSERT_EQ(four.size(), one.size());
      long long total = 0;
      for (size_t b = 0; b < one.size(); b++) {
        EXPECT_EQ(describe(rowOf(four[b])), describe(rowOf(one[b])))
            << kind.name << ", branch " << b;
        total += rowOf(one[b])[0];
      }
      if (geneCount > 1 && !one.empty()) {
        EXPECT_GT(total, 0) << kind.name;
      }
    }
  }
  // A star has no internal branch: no counts.
  std::vector<int> star = {-1, 0, 0, 0, 0, 0};
  treeBranches tree;
  findTreeBranches(star.data(), (int)star.size(), &tree);
  std::vector<int> rankOfSpecies = {0, 1, 2, 3, 4};
  geneTrees genes;
  addGeneTree(&genes, {-1, 0, 1, 1, 0, 4, 4}, {-1, -1, 0, 1, -1, 2, 3});
  makeViews(&genes);
  std::vector<branchCounts> counts(3);
  geneBranchCounts(tree, rankOfSpecies.data(), 4, genes.views.data(), 1, 4, &counts);
  EXPECT_TRUE(counts.empty());
}

}  // namespace
