// What gene trees say about every internal branch of a species tree: for each
// branch, the 4-sets around it that the gene trees resolve, by pairing, summed
// over the trees without forming one 4-set.  Borrows the species tree's
// branches and the gene trees; the caller owns the counts.
#ifndef TAVRIN_GENERAL_GENE_SUPPORT_H
#define TAVRIN_GENERAL_GENE_SUPPORT_H

#include <cstddef>
#include <vector>

#include "general/gene_set.h"
#include "general/tree_branches.h"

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
// *counts is resized to the tree's branches, in their order.  A gene tree
// costs one pass over its nodes for every branch, each node a few products
// per quadrant around the branch and per son (the quadrants of both sides
// multiplied together where a son holds leaves of both), with 4 bytes per node
// and quadrant of scratch a thread.
void geneBranchCounts(const treeBranches &tree, const int *rankOfSpecies, int largestId,
                      const geneTreeView *genes, size_t geneCount, int threads,
                      std::vector<branchCounts> *counts);

#endif
