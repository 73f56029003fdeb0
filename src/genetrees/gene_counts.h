// A level's pair counts read straight from gene trees: the goodEdges and
// badEdges matrices and the quartet count Q that every resolved quartet of
// every gene tree, routed to the level, would give, without forming one
// quartet.  The caller owns the trees, the block map and both matrices.
#ifndef TAVRIN_GENETREES_GENE_COUNTS_H
#define TAVRIN_GENETREES_GENE_COUNTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "genetrees/gene_set.h"

// ---- level counts ----

// Adds the level's counts of every gene tree to goodEdges and badEdges
// (n x n, row-major, int64, both halves, zero diagonal) and returns Q, the
// number of quartets added.  blockOf[species] is the element (0..n-1) a
// species belongs to at this level, -1 for a species outside it.  A 4-set of
// leaves of one tree counts when its leaves lie in four different elements and
// the tree resolves it (a 4-set meeting at one node of degree 4 or more counts
// nowhere); it then adds, as handleQuartet does, 1 at both entries of its two
// same-side pairs of `badEdges` and of its four cross pairs of `goodEdges`.
// Borrows the trees and blockOf.  Every product formed counts 4-sets of one
// tree, fewer than L^4 / 24 for L leaves, so the sums are exact while each
// entry's total stays below 2^63 (1000 trees of 20 000 leaves, for instance).
// A tree of L leaves after the reduction costs about L^2 + L m^2 steps when m
// elements keep two leaves or more in it, while its m^2 L / 2 table entries
// stay within 64K; past that about L^2 + L m + m L_m log L, L_m the leaves of
// those elements (each pair of them counted over its own 2+2 4-sets).  The
// scratch is 2 n^2 int64 a thread, and the tables' entries.
int64_t addGeneLevelCounts(const geneTreeView *trees, size_t treeCount, const int *blockOf, int n,
                           int64_t *goodEdges, int64_t *badEdges);

// The same, with the trees shared among `threads` threads (1: no thread is
// started).  Integer sums do not depend on their order, so the counts are
// the same for any number of threads.
int64_t addGeneLevelCounts(const geneTreeView *trees, size_t treeCount, const int *blockOf, int n,
                           int64_t *goodEdges, int64_t *badEdges, int threads);

// The same counts with tree t taken weights[t] times over (0 or more), as if
// it stood that often in the list: what a multiset of trees gives, each
// distinct tree counted once.  Weights above 1 cost two more n x n scratch
// matrices while their trees are counted.
int64_t addGeneLevelCountsWeighted(const geneTreeView *trees, const int *weights, size_t treeCount,
                                   const int *blockOf, int n, int64_t *goodEdges, int64_t *badEdges,
                                   int threads);

// ---- a level's reduced trees ----

// The trees of a level as its counts read them, kept so that the levels below
// count from them instead of from the whole trees: each tree reduced to the
// level (every rooted subtree whose level leaves lie in one element one leaf
// of that element, weighing the leaves it stands for, nodes left with one son
// suppressed), nodes in pre-order, its leaves named by their elements'
// species ids.  A level below sees only unions of this level's elements
// (under a block map that sends each element's species id where its block
// goes), so reducing these trees gives it the level trees, and the counts,
// that reducing the whole trees gives.  A tree that holds no quartet of the
// level is left out: no level below can count it either.
struct levelTrees {
  std::vector<int> start;       // tree t holds nodes start[t] .. start[t + 1] - 1
  std::vector<int> father;      // within its tree, -1 at its root
  std::vector<int> species;     // a leaf's element by its species id, -1 inside
  std::vector<int64_t> weight;  // the leaves a leaf stands for, 0 inside
  std::vector<int> times;       // how often tree t counts
};

// Views of every kept tree, with their leaf weights, borrowing `trees`.
void viewLevelTrees(const levelTrees &trees, std::vector<geneTreeView> *views);

// addGeneLevelCounts, or addGeneLevelCountsWeighted where `weights` is not
// null, that also fills *kept (replacing what it held) with the trees
// reduced to the level, each element named by speciesOf[element] (n
// entries) and each tree counting as often as its weight says.  The counts
// and Q are those of the routines it stands for.
int64_t addGeneLevelCountsKeeping(const geneTreeView *trees, const int *weights, size_t treeCount,
                                  const int *blockOf, int n, int64_t *goodEdges, int64_t *badEdges,
                                  int threads, const int *speciesOf, levelTrees *kept);

// The same counts by the straightforward walk: from every leaf of each
// reduced tree to every leaf after it, O(L^2 (1 + multi elements)) a tree.
// The fast form above keeps it for trees whose tables would not fit, and the
// tests check one against the other.
int64_t addGeneLevelCountsByWalks(const geneTreeView *trees, size_t treeCount, const int *blockOf,
                                  int n, int64_t *goodEdges, int64_t *badEdges);

// The fast form with the pairs of two multi elements always counted over
// their 2+2 4-sets, as it counts them for trees whose tables pass 64K
// entries; for the tests, which check it against the walk.
int64_t addGeneLevelCountsByPairTerms(const geneTreeView *trees, size_t treeCount,
                                      const int *blockOf, int n, int64_t *goodEdges,
                                      int64_t *badEdges);

#endif
