// Branch counts from gene trees: small trees worked by hand, every count on
// random species and gene trees against the 4-sets enumerated and paired by
// walking father chains, in 64-bit and in 128-bit sums, and the same counts on
// 1 and on 4 threads.  Then the per-gene shares: by hand, against each gene
// tree's 4-sets enumerated with their individuals' weights (missing taxa,
// polytomies, repeated species), against the pooled counts on complete trees,
// and the same bits whatever the thread count and the order of the trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "companions/random_trees.h"
#include "genetrees/branch_posterior.h"
#include "genetrees/gene_support.h"
#include "genetrees/support_output.h"
#include "io/name_map.h"
#include "io/name_tree.h"

// The same routine with every sum in 128 bits, as gene trees of more than
// 2^15 leaves have it (built from the same source under this name).
void geneBranchCountsWide(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                          const geneTreeView *genes, size_t geneCount, int threads,
                          std::vector<branchCounts> *counts);
// The shares from that copy, whose weights for repeated species are rounded
// from a scale of 2^22 where the exact ones would pass it.
void geneBranchSharesWide(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                          const geneTreeView *genes, size_t geneCount, int threads,
                          std::vector<branchShares> *shares);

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

// ---- each gene tree one observation ----

// A Newick text of one-letter taxa (a..z are ids 0..25), letters repeating
// for several individuals, as a pre-order father array and species.
void addLetterTree(geneTrees *g, const char *text) {
  std::vector<int> father, species, open;
  for (const char *c = text; *c != '\0' && *c != ';'; c++) {
    if (*c == '(') {
      father.push_back(open.empty() ? -1 : open.back());
      species.push_back(-1);
      open.push_back((int)father.size() - 1);
    } else if (*c == ')') {
      open.pop_back();
    } else if (*c >= 'a' && *c <= 'z') {
      father.push_back(open.empty() ? -1 : open.back());
      species.push_back(*c - 'a');
    }
  }
  addGeneTree(g, father, species);
}

// The per-gene shares by enumeration: for each gene tree, each 4-set of its
// leaves in four different species is weighted by the product of one over
// each species' leaves in the tree, and paired by walking father chains; m_g
// enumerates the 4-sets of the species the tree holds.  f[i] sums x_g[i] / m_g
// in doubles.
struct enumeratedShares {
  double f[3];
  double x[3];
  long long genes;
};

std::vector<enumeratedShares> sharesByEnumeration(const treeBranches &tree,
                                                  const std::vector<int> &rankOfSpecies,
                                                  const geneTrees &genes) {
  size_t branches = tree.branches.size();
  std::vector<enumeratedShares> out(branches, enumeratedShares{{0, 0, 0}, {0, 0, 0}, 0});
  int largestId = (int)rankOfSpecies.size() - 1;
  for (size_t g = 0; g < genes.father.size(); g++) {
    chainTree chains = chainsOf(genes.father[g]);
    std::vector<int> nodes, ranks, held;
    std::vector<int> perRank((size_t)tree.leaves, 0);
    for (int node : chains.leafNode) {
      int id = genes.species[g][(size_t)node];
      if (id > largestId || rankOfSpecies[(size_t)id] < 0) continue;
      int r = rankOfSpecies[(size_t)id];
      nodes.push_back(node);
      ranks.push_back(r);
      if (perRank[(size_t)r]++ == 0) held.push_back(r);
    }
    std::vector<std::array<double, 3>> x(branches, {0, 0, 0});
    std::vector<double> m(branches, 0);
    int n = (int)nodes.size();
    for (int i0 = 0; i0 < n; i0++)
      for (int i1 = i0 + 1; i1 < n; i1++)
        for (int i2 = i1 + 1; i2 < n; i2++)
          for (int i3 = i2 + 1; i3 < n; i3++) {
            const int pick[4] = {i0, i1, i2, i3};
            bool distinct = true;
            for (int a = 0; a < 4; a++)
              for (int b = a + 1; b < 4; b++)
                distinct = distinct && ranks[(size_t)pick[a]] != ranks[(size_t)pick[b]];
            if (!distinct) continue;
            // The pairing once: partner[k] is the pick paired with pick k, -1 if none.
            const int node4[4] = {nodes[(size_t)i0], nodes[(size_t)i1], nodes[(size_t)i2],
                                  nodes[(size_t)i3]};
            int p = pairingByPaths(chains, node4);
            int partner[4] = {-1, -1, -1, -1};
            if (p >= 0) {
              static const int kPairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
              const int *q = kPairs[p];
              partner[q[0]] = q[1], partner[q[1]] = q[0], partner[q[2]] = q[3],
              partner[q[3]] = q[2];
            }
            double weight = 1;
            for (int k : pick) weight /= perRank[(size_t)ranks[(size_t)k]];
            for (size_t b = 0; b < branches; b++) {
              const treeBranch &br = tree.branches[b];
              std::vector<std::pair<int, int>> listed, other;  // (quadrant, pick)
              for (int k = 0; k < 4; k++) {
                int q = quadrantOfRank(br, ranks[(size_t)pick[k]]);
                (q < br.listed ? listed : other).push_back({q, k});
              }
              if (listed.size() != 2 || other.size() != 2) continue;
              if (listed[0].first == listed[1].first || other[0].first == other[1].first) continue;
              if (listed[0].first > listed[1].first) std::swap(listed[0], listed[1]);
              if (other[0].first > other[1].first) std::swap(other[0], other[1]);
              int a = listed[0].second, partnerOfA = partner[a];
              if (partnerOfA < 0) continue;
              int topology = partnerOfA == listed[1].second  ? 0
                             : partnerOfA == other[0].second ? 1
                                                             : 2;
              x[b][(size_t)topology] += weight;
            }
          }
    int s = (int)held.size();
    for (size_t b = 0; b < branches; b++) {
      const treeBranch &br = tree.branches[b];
      for (int i0 = 0; i0 < s; i0++)
        for (int i1 = i0 + 1; i1 < s; i1++)
          for (int i2 = i1 + 1; i2 < s; i2++)
            for (int i3 = i2 + 1; i3 < s; i3++) {
              int q[4] = {
                  quadrantOfRank(br, held[(size_t)i0]), quadrantOfRank(br, held[(size_t)i1]),
                  quadrantOfRank(br, held[(size_t)i2]), quadrantOfRank(br, held[(size_t)i3])};
              int listedCount = 0;
              bool apart = true;
              for (int i = 0; i < 4; i++) {
                listedCount += q[i] < br.listed;
                for (int j = i + 1; j < 4; j++) apart = apart && q[i] != q[j];
              }
              m[b] += apart && listedCount == 2;
            }
      if (m[b] == 0) continue;
      out[b].genes++;
      for (int p = 0; p < 3; p++) {
        out[b].f[p] += x[b][(size_t)p] / m[b];
        out[b].x[p] += x[b][(size_t)p];
      }
    }
  }
  return out;
}

struct shareCase {
  const char *species;  // the species tree, of one branch
  const char *genes;    // gene trees, ';' after each
  double f[3];          // at the branch
  const char *why;
};

// Taxa a..e; at ((a,b),(c,d)) the listed quadrants are c, d, so x[0] is
// cd|ab, x[1] ca|db, x[2] cb|da; at (a,b,(c,d,e)) a, b are listed and m = 3.
TEST(geneBranchShares, SmallTreesByHand) {
  const shareCase cases[] = {
      {"((a,b),(c,d));", "((a,b),(c,d)); ((a,c),(b,d));", {1, 1, 0}, "complete trees"},
      {"(a,b,(c,d,e));",
       "((a,b),(c,d),e); ((a,b),(c,d));",
       {2, 0, 0},
       "a tree without e is one observation, not a third of one"},
      {"(a,b,(c,d,e));", "((a,d),(b,c,e));", {0, 1.0 / 3, 1.0 / 3}, "a polytomy leaves n below 1"},
      {"((a,b),(c,d));",
       "((a,b),(c,d)); ((a,b),c); (a,b,c,d);",
       {1, 0, 0},
       "a tree of three taxa is no observation, a star one that resolves nothing"},
      {"((a,b),(c,d));", "((a,b),(c,(d,a)));", {0.5, 0, 0.5}, "two a, half a 4-set each"},
      {"((a,b),(c,d));", "(((a,a),(b,b)),(c,(d,d)));", {1, 0, 0}, "individuals that agree"},
      {"(a,b,(c,d,e));", "((a,a,b),(c,(d,e)));", {1, 0, 0}, "m_g counts species"},
      {"(a,b,(c,d,e));",
       "(((a,c),(b,d)),(a,e));",
       {0, 0.5, 0.5},
       "two a on either side of the others"},
  };
  for (const shareCase &c : cases) {
    geneTrees species, genes;
    addLetterTree(&species, c.species);
    for (const char *t = c.genes; *t != '\0'; t = strchr(t, ';') + 1) addLetterTree(&genes, t);
    makeViews(&genes);
    treeBranches tree;
    findTreeBranches(species.father[0].data(), (int)species.father[0].size(), &tree);
    ASSERT_EQ(tree.branches.size(), 1u) << c.species;
    std::vector<int> rankOfSpecies(5, -1);
    for (int r = 0; r < tree.leaves; r++)
      rankOfSpecies[(size_t)species.species[0][(size_t)tree.nodeOfRank[(size_t)r]]] = r;
    std::vector<branchShares> shares;
    geneBranchShares(tree, rankOfSpecies.data(), 4, genes.views.data(), genes.views.size(), 1,
                     &shares);
    ASSERT_EQ(shares.size(), 1u);
    std::vector<enumeratedShares> want = sharesByEnumeration(tree, rankOfSpecies, genes);
    for (int p = 0; p < 3; p++) {
      EXPECT_NEAR(shares[0].f[p], c.f[p], 1e-15) << c.why << ": f" << p + 1 << " of " << c.genes;
      EXPECT_NEAR(want[0].f[p], c.f[p], 1e-15) << "enumerated: " << c.why;
    }
  }
}

// The table's x of a branch whose gene trees repeat a species are weighted
// sums, written as numbers; a plain branch keeps its whole counts.
TEST(geneBranchShares, TheTableWritesWeightedCounts) {
  const char *text = "((a,b),(c,d));";
  newickText in;
  startNewickText(text, strlen(text), &in);
  nameTree named;
  std::string error;
  ASSERT_EQ(readNameTree(&in, &named, &error), 1) << error;
  std::vector<int> treeSpecies;
  for (const nameNode &node : named.nodes)
    treeSpecies.push_back(node.sons > 0 ? -1 : node.label[0] - 'a');
  const std::pair<const char *, const char *> cases[] = {
      {"((a,b),(c,(d,a)));", "c,d\t0.5\t0\t0.5\t"},
      {"((a,b),(c,d));", "c,d\t1\t0\t0\t"},
  };
  for (const auto &c : cases) {
    geneTrees genes;
    addLetterTree(&genes, c.first);
    makeViews(&genes);
    std::string table;
    geneSupportTexts(named, treeSpecies.data(), genes.views.data(), 1, 1, 0.5, false, nullptr,
                     &table);
    std::string row = table.substr(table.find('\n') + 1);
    EXPECT_EQ(row.substr(0, strlen(c.second)), c.second) << c.first;
  }
}

// A random gene tree of `kind` with `leaves` leaves over ids drawn from
// 0..idLimit-1: distinct, or, when `repeat`, with several leaves for some.
void addRandomIndividuals(std::mt19937 *rng, const treeKind &kind, int leaves, int idLimit,
                          bool repeat, geneTrees *genes) {
  std::vector<int> father = randomTree(rng, leaves, kind);
  std::vector<int> ids((size_t)idLimit);
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), *rng);
  int pool = std::max(1, std::min(idLimit, repeat ? 1 + leaves / 2 : leaves));
  chainTree chains = chainsOf(father);
  std::vector<int> species(father.size(), -1);
  for (size_t r = 0; r < chains.leafNode.size(); r++)
    species[(size_t)chains.leafNode[r]] = repeat ? ids[(*rng)() % (unsigned)pool] : ids[r];
  addGeneTree(genes, father, species);
}

// Each round: a species tree of every kind, up to 24 leaves, and up to five
// gene trees, each missing some species (and holding ids that are no species),
// some with several individuals of a species.  Every f against the
// enumeration, and the plain trees' pooled x exactly.
TEST(geneBranchShares, EveryShareMatchesTheEnumeratedGeneTrees) {
  std::mt19937 rng(41);
  int branches = 0, weighted = 0, mixed = 0;
  for (const treeKind &kind : kKinds)
    for (int round = 0; round < 60; round++) {
      int leaves = 4 + (int)(rng() % 21);
      int largestId = leaves + (int)(rng() % 4);
      std::vector<int> rankOfSpecies;
      speciesTreeIds(&rng, leaves, largestId, &rankOfSpecies);
      std::vector<int> father = randomTree(&rng, leaves, kind);
      treeBranches tree;
      findTreeBranches(father.data(), (int)father.size(), &tree);
      geneTrees genes;
      int idLimit = largestId + 1 + (int)(rng() % 3);
      int geneCount = 1 + (int)(rng() % 5);
      for (int g = 0; g < geneCount; g++) {
        const treeKind &geneKind = kKinds[rng() % (sizeof kKinds / sizeof kKinds[0])];
        int geneLeaves = 1 + (int)(rng() % 26);
        bool repeat = rng() % 2 == 0;
        if (!repeat) geneLeaves = std::min(geneLeaves, idLimit);
        addRandomIndividuals(&rng, geneKind, geneLeaves, idLimit, repeat, &genes);
      }
      makeViews(&genes);
      std::vector<branchShares> shares, wide;
      geneBranchShares(tree, rankOfSpecies.data(), largestId, genes.views.data(),
                       genes.views.size(), 1, &shares);
      geneBranchSharesWide(tree, rankOfSpecies.data(), largestId, genes.views.data(),
                           genes.views.size(), 1, &wide);
      std::vector<enumeratedShares> want = sharesByEnumeration(tree, rankOfSpecies, genes);
      ASSERT_EQ(shares.size(), want.size());
      for (size_t b = 0; b < want.size(); b++) {
        const branchShares &got = shares[b];
        EXPECT_EQ(got.genes, want[b].genes) << kind.name << ", round " << round << ", branch " << b;
        for (int p = 0; p < 3; p++) {
          double x = (double)got.x[p] + got.repeatedX[p];
          EXPECT_NEAR(got.f[p], want[b].f[p], 1e-12 * (1 + want[b].f[p]))
              << kind.name << ", round " << round << ", branch " << b << ", f" << p + 1;
          EXPECT_NEAR(x, want[b].x[p], 1e-9 * (1 + want[b].x[p]))
              << kind.name << ", round " << round << ", branch " << b << ", x" << p + 1;
          EXPECT_EQ(wide[b].f[p], got.f[p])
              << "128-bit sums: " << kind.name << ", round " << round << ", branch " << b;
        }
        weighted += got.repeats;
        mixed += got.genes > 1;
      }
      branches += (int)want.size();
    }
  // Enough branches, and enough of them weighted and with several observations.
  EXPECT_GT(branches, 1500);
  EXPECT_GT(weighted, 400);
  EXPECT_GT(mixed, 500);
}

// Gene trees that hold every species: f is the pooled x / m to the bit, and
// the pooled counts are geneBranchCounts'.
TEST(geneBranchShares, CompleteTreesGiveThePooledCountsToTheBit) {
  std::mt19937 rng(8);
  for (const treeKind &kind : kKinds)
    for (int round = 0; round < 40; round++) {
      int leaves = 4 + (int)(rng() % 40);
      std::vector<int> rankOfSpecies;
      speciesTreeIds(&rng, leaves, leaves - 1, &rankOfSpecies);
      std::vector<int> father = randomTree(&rng, leaves, kind);
      treeBranches tree;
      findTreeBranches(father.data(), (int)father.size(), &tree);
      geneTrees genes;
      int geneCount = 1 + (int)(rng() % 12);
      for (int g = 0; g < geneCount; g++)
        addRandomGene(&rng, kKinds[rng() % 5], leaves, leaves, &genes);
      makeViews(&genes);
      std::vector<branchCounts> counts;
      std::vector<branchShares> shares;
      geneBranchCounts(tree, rankOfSpecies.data(), leaves - 1, genes.views.data(),
                       genes.views.size(), 2, &counts);
      geneBranchShares(tree, rankOfSpecies.data(), leaves - 1, genes.views.data(),
                       genes.views.size(), 2, &shares);
      ASSERT_EQ(shares.size(), counts.size());
      for (size_t b = 0; b < counts.size(); b++) {
        branchSupport pooled, perGene;
        computeBranchSupport(counts[b], 0.5, &pooled);
        computeBranchSupportOfShares(shares[b].f, 0.5, &perGene);
        for (int p = 0; p < 3; p++) {
          EXPECT_TRUE(shares[b].x[p] == counts[b].x[p]) << kind.name << ", branch " << b;
          EXPECT_EQ(memcmp(&perGene.f[p], &pooled.f[p], sizeof(double)), 0);
          EXPECT_EQ(memcmp(&perGene.pp[p], &pooled.pp[p], sizeof(double)), 0);
        }
        EXPECT_EQ(memcmp(&perGene.length, &pooled.length, sizeof(double)), 0);
        EXPECT_EQ(shares[b].genes, geneCount);
      }
    }
}

// Mixed sets (missing taxa, repeats) on 1, 3 and 8 threads, and the trees in
// the reverse order: the same bits.
TEST(geneBranchShares, ThreadsAndOrderDoNotChangeABit) {
  std::mt19937 rng(77);
  for (const treeKind &kind : kKinds) {
    int leaves = 50;
    std::vector<int> rankOfSpecies;
    speciesTreeIds(&rng, leaves, 59, &rankOfSpecies);
    std::vector<int> father = randomTree(&rng, leaves, kind);
    treeBranches tree;
    findTreeBranches(father.data(), (int)father.size(), &tree);
    geneTrees genes, reversed;
    for (int g = 0; g < 37; g++)
      addRandomIndividuals(&rng, kKinds[g % 5], 10 + g, 62, g % 4 == 0, &genes);
    for (size_t g = genes.father.size(); g-- > 0;)
      addGeneTree(&reversed, genes.father[g], genes.species[g]);
    makeViews(&genes);
    makeViews(&reversed);
    std::vector<branchShares> one;
    geneBranchShares(tree, rankOfSpecies.data(), 59, genes.views.data(), 37, 1, &one);
    for (int threads : {3, 8, -1}) {
      std::vector<branchShares> other;
      if (threads > 0)
        geneBranchShares(tree, rankOfSpecies.data(), 59, genes.views.data(), 37, threads, &other);
      else
        geneBranchShares(tree, rankOfSpecies.data(), 59, reversed.views.data(), 37, 4, &other);
      ASSERT_EQ(other.size(), one.size());
      for (size_t b = 0; b < one.size(); b++)
        for (int p = 0; p < 3; p++) {
          EXPECT_EQ(memcmp(&other[b].f[p], &one[b].f[p], sizeof(double)), 0)
              << kind.name << ", threads " << threads << ", branch " << b;
          EXPECT_EQ(memcmp(&other[b].repeatedX[p], &one[b].repeatedX[p], sizeof(double)), 0);
        }
    }
  }
}

// Species with 5, 7, 9, 11, 13 and 16 individuals: the exact weights need a
// scale of 720720, 4.3 million in all over six species, so the copy built with
// a limit of 2^22 rounds them.  Both against the enumeration.
TEST(geneBranchShares, RoundedWeightsStayNearTheExactOnes) {
  std::mt19937 rng(3);
  const int individuals[] = {5, 7, 9, 11, 13, 16, 1, 1};
  for (const treeKind &kind : kKinds) {
    std::vector<int> rankOfSpecies;
    speciesTreeIds(&rng, 8, 7, &rankOfSpecies);
    std::vector<int> father = randomTree(&rng, 8, kind);
    treeBranches tree;
    findTreeBranches(father.data(), (int)father.size(), &tree);
    std::vector<int> ids;
    for (int s = 0; s < 8; s++) ids.insert(ids.end(), (size_t)individuals[s], s);
    geneTrees genes;
    for (int g = 0; g < 2; g++) {
      std::shuffle(ids.begin(), ids.end(), rng);
      std::vector<int> geneFather = randomTree(&rng, (int)ids.size(), kKinds[g]);
      chainTree chains = chainsOf(geneFather);
      std::vector<int> species(geneFather.size(), -1);
      for (size_t r = 0; r < ids.size(); r++) species[(size_t)chains.leafNode[r]] = ids[r];
      addGeneTree(&genes, geneFather, species);
    }
    makeViews(&genes);
    std::vector<branchShares> exact, rounded;
    geneBranchShares(tree, rankOfSpecies.data(), 7, genes.views.data(), 2, 1, &exact);
    geneBranchSharesWide(tree, rankOfSpecies.data(), 7, genes.views.data(), 2, 1, &rounded);
    std::vector<enumeratedShares> want = sharesByEnumeration(tree, rankOfSpecies, genes);
    for (size_t b = 0; b < want.size(); b++)
      for (int p = 0; p < 3; p++) {
        EXPECT_NEAR(exact[b].f[p], want[b].f[p], 1e-12) << kind.name << ", branch " << b;
        EXPECT_NEAR(rounded[b].f[p], want[b].f[p], 1e-4) << kind.name << ", branch " << b;
        EXPECT_NE(rounded[b].f[p], exact[b].f[p]) << kind.name << ", branch " << b;
      }
  }
}

}  // namespace
