// What gene trees say about every internal branch of a species tree: for each
// branch, the 4-sets around it that the gene trees resolve, by pairing, summed
// over the trees without forming one 4-set.  Borrows the species tree's
// branches and the gene trees; the caller owns the counts.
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
// started); the counts do not depend on the thread count.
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

#endif
