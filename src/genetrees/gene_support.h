// What gene trees say about every internal branch of a species tree, without
// forming one 4-set: the 4-sets around each branch that the gene trees
// resolve, by pairing, pooled over the trees (geneBranchCounts), and the
// branch's support with each gene tree as one observation (geneBranchShares),
// which is what every tool reports.  Borrows the species tree's branches and
// the gene trees; the caller owns the results.
#ifndef TAVRIN_GENETREES_GENE_SUPPORT_H
#define TAVRIN_GENETREES_GENE_SUPPORT_H

#include <cstddef>
#include <vector>

#include "genetrees/gene_set.h"
#include "genetrees/tree_branches.h"

// ---- branch counts from gene trees --------------------------------------

// Sets counts->at(b) for every branch b of `tree` from every gene tree: x[0..2]
// as branchCounts defines them, summed over the gene trees (each gene tree adds
// the 4-sets of its leaves that it resolves and that lie around the branch, by
// the pairing it shows); m = the 4-sets of the tree's leaves around the branch:
// e2(listed quadrant sizes) * e2(other quadrant sizes), with e2 the sum of the
// products of two different sizes (the product of the four sizes at a branch
// between nodes of three branches).  rankOfSpecies[id], for ids 0..largestId,
// is the leaf rank of species id in the tree, -1 for a species that is no leaf
// of it; gene-tree leaves of such species (or of ids above largestId) are
// ignored.  The gene trees are shared among `threads` threads (1: none is
// started); the counts do not depend on the thread count.  Every leaf counts
// 1, a species' several leaves in one tree each.  These are the pooled counts:
// the 4-sets of a tree that lacks taxa weigh as those of a complete one, so it
// weighs less in x / m; the tools report geneBranchShares.
//
// *counts is filled afresh, one entry per branch in the tree's order.  A gene
// tree costs one pass over its nodes for every branch: at each node a few
// products per quadrant for every son that is no leaf and for the part above,
// and, where such a part holds leaves of both sides, one product per pair of
// quadrants on opposite sides.  Scratch a thread: 4 bytes per gene node and
// quadrant, 8 per pair of quadrants on opposite sides.
void geneBranchCounts(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                      const geneTreeView *genes, size_t geneCount, int threads,
                      std::vector<branchCounts> *counts);

// ---- each gene tree one observation -----------------------------------------

// At a branch, gene tree g holds m_g 4-sets of species around it (one species
// in each of two listed and two other quadrants: the product form of m over
// the quadrant sizes g's own leaves give) and resolves x_g[i] of them as
// branchCounts' topology i.  Each gene tree with m_g > 0 is one observation:
// the branch's frequencies are f[i] = sum_g x_g[i] / m_g, and n = f[0] + f[1] +
// f[2] is at most the number of such trees (less where polytomies leave some
// of their 4-sets unresolved).  A gene tree that holds every species counts
// exactly as in the pooled counts; one that misses taxa no longer weighs less
// per 4-set.
//
// Several leaves of one species (individuals): each leaf of a species with k
// leaves in g weighs 1/k, and x_g[i] sums, over the 4-sets of g's leaves in
// four different species, the product of their weights: the share of the
// individuals' choices that show topology i, so that g adds at most 1 to each
// species 4-set, and m_g counts 4-sets of species.  The weights are formed as
// whole numbers (a common multiple of the species' leaf counts divided by
// each), which keeps the sums exact, up to a total weight of 2^30 a tree;
// beyond that each species weighs 2^30 over the species, shared among its
// leaves rounded down.
struct branchShares {
  double f[3];          // sum_g x_g[i] / m_g over trees with m_g > 0
  wideCount x[3];       // x_g summed over the trees that repeat no species
  double repeatedX[3];  // x_g summed over the trees that repeat a species
  bool repeats;         // whether a tree with m_g > 0 repeats a species
  long long genes;      // the trees with m_g > 0
};

// Fills *shares afresh, one entry per branch in the tree's order, from every
// gene tree (arguments as for geneBranchCounts).  When the trees with m_g > 0
// all repeat no species and share one m_g, f[i] = x[i] / m_g formed at once
// (so complete gene trees give today's pooled x / m to the bit).  Otherwise
// every x_g[i] / m_g is rounded down to a multiple of 2^-64 and those are
// summed as whole numbers, so neither the order of the trees nor the thread
// count changes a bit of the result.  Costs as geneBranchCounts, plus one
// division per branch and topology for each gene tree; scratch a thread: 128
// bytes per branch beside geneBranchCounts', and 96 more once it meets a tree
// that repeats a species.
void geneBranchShares(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                      const geneTreeView *genes, size_t geneCount, int threads,
                      std::vector<branchShares> *shares);

#endif
