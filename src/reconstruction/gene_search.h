// The tree search on gene trees: the gene trees as the search's input, the
// clusters the gene trees offer the cluster program, and the stages of
// `search=` in the gene-tree run (the design's tree, a climb from it, the
// program over clusters and a climb from its tree), each scored exactly.
#ifndef TAVRIN_RECONSTRUCTION_GENE_SEARCH_H
#define TAVRIN_RECONSTRUCTION_GENE_SEARCH_H

#include <string>
#include <vector>

#include "genetrees/gene_set.h"
#include "genetrees/quadrant_counts.h"
#include "reconstruction/tree_search.h"

// ---- the input --------------------------------------------------------------

// The search's input read from `index` (borrowed for as long as the source is
// used).
quartetSource geneQuartetSource(const geneQuadrantIndex *index);

// ---- clusters -----------------------------------------------------------------

// Appends to *clusters the clusters the gene trees offer: each branch of a
// gene tree splits its taxa into two sides, and the taxa it lacks join
// either side, which gives two splits of all taxa; each split is listed by
// its side without taxon 0 (sorted), when both sides hold two taxa or more.
// A side that shares a taxon with the other (leaves of one species on both)
// gives none.  Each distinct cluster is listed once, the most frequent first
// (ties: the first met, trees in order, nodes in pre-order), at most
// `maxClusters` of them.  taxonOfSpecies as for makeGeneQuadrantIndex.
void geneTreeClusters(const geneTreeView *genes, size_t geneCount, const int *taxonOfSpecies,
                      int largestId, int taxa, size_t maxClusters,
                      std::vector<std::vector<int>> *clusters);

#endif
