// The score of one tree against a set of gene trees, counted without forming
// a quartet: of the 4-sets of leaves each gene tree resolves, how many the
// tree pairs alike, pairs another way, leaves in a polytomy, or cannot judge
// because it lacks one of their species.  Each gene tree costs one table per
// pair of a tree node and a gene-tree node; the trees are borrowed.
#ifndef TAVRIN_GENETREES_GENE_SCORE_H
#define TAVRIN_GENETREES_GENE_SCORE_H

#include <cstddef>

#include "genetrees/gene_set.h"  // wideCount, geneTreeView

// ---- scoring ------------------------------------------------------------

// Counts of the resolved quartets of a set of gene trees against one tree.
// Each count is of 4-sets of leaves of four different species that some gene
// tree resolves, summed over the gene trees (a gene tree with several leaves
// of a species gives each 4-set of species one quartet per choice of its
// leaves): all of them, then those whose four species are leaves of the tree,
// by what the tree says of them; and those with a species that is not.
struct geneScore {
  wideCount quartets;      // every resolved 4-set
  wideCount satisfied;     // the tree pairs them as the gene tree does
  wideCount contradicted;  // the tree resolves them another way
  wideCount unresolved;    // the four meet in one node of the tree (a polytomy)
  wideCount missing;       // some species is no leaf of the tree
};

// Scores every gene tree of `trees` against the tree whose node i has father
// treeFather[i] (nodes 0..treeCount-1 in pre-order, father[0] == -1) and whose
// leaves carry the species treeSpecies[i] (-1 on internal nodes; distinct ids,
// 0 <= id).  Gene-tree leaves whose species is no leaf of the tree count as
// missing species.  The trees are shared among `threads` threads (1: no
// thread is started); the counts do not depend on the thread count.
//
// Sets *score (it does not add to it); satisfied + contradicted + unresolved
// + missing == quartets.  Borrows the tree and the gene trees, which may have
// polytomies, nodes with one son and a root with two sons, and may name a
// species at several leaves.  Both trees are cut down to the species they
// share, and a gene tree then costs one table of rows x cols x min(rows, cols)
// steps for each pair of a tree node and a gene-tree node whose subtrees share
// a leaf (rows, cols: the nodes' directions, 3 on a binary tree); each thread
// keeps O(log |T|) rows of |G| ints for a binary tree.  A gene tree with a
// species at several leaves has each such species' leaf of the tree replaced
// by a star of its leaves there, and adds the cost of countSpeciesPatterns
// (genetrees/repeat_patterns.h); one without costs what it always has.
void scoreGeneTrees(const int *treeFather, const int *treeSpecies, int treeCount,
                    const geneTreeView *trees, size_t geneCount, int threads, geneScore *score);

// ---- one pair of nodes --------------------------------------------------

// At a node the directions are its sons and, below the root, the side above
// it.  A 4-set that a tree resolves shows the pattern "two together in one
// direction, the other two in two more directions" at exactly two nodes (one
// for each of its pairs), and one it leaves unresolved at none.  For one node
// of each tree, table[i * cols + p] is the number of common leaves that lie in
// direction i (of `rows`) at the tree's node and in direction p (of `cols`)
// at the gene tree's node.  The 4-sets of those leaves that show the pattern
// at both nodes, by how the two together-pairs relate:
struct pairPatterns {
  wideCount samePair;   // the same pair together at both nodes
  wideCount oneShared;  // the two together-pairs share one leaf
  wideCount swapped;    // the together-pair of one node is split at the other
};

// Sets *sums for the table (rows x cols, row-major, entries 0 or more, their
// total below 2^31), by sums over rows and columns and the product
// table . table^T . table rather than over the leaves.  Borrows the table.
void countPairPatterns(const long long *table, int rows, int cols, pairPatterns *sums);

#endif
