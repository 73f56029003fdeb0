// The reconstruction from gene trees.  A level is its element list and a block
// map, which sends every species to the element standing for it (a species to
// itself, a side's outgroup representative to every species of the side it
// stands for) or to none.  A level's counts come straight from the gene trees
// (addGeneLevelCounts): a 4-set of gene-tree leaves counts when its leaves lie
// in four different blocks, which is what routing quartet records down the
// levels does.  So every level sees the counts, and every cut, split, star and
// join is the one the run on the written-out quartets would make.
#ifndef TAVRIN_RECONSTRUCTION_GENE_LEVELS_H
#define TAVRIN_RECONSTRUCTION_GENE_LEVELS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/random_draws.h"
#include "genetrees/gene_counts.h"
#include "records.h"

// The gene trees every level counts from, borrowed for the whole run.
struct geneForest {
  const geneTreeView *trees;
  size_t count;
  int maxEle;   // the largest species id a tree names; block maps have maxEle + 4 entries
  int threads;  // threads that count a level's trees, 1 or more; the counts are the same for any
  // Null for the run's own tree: its levels draw from the process's stream,
  // search ahead on searchThreads() threads, report their sizes and end the
  // process on a failed cut.  A replicate's levels instead draw from this
  // stream of their own (searching in order on the calling thread,
  // paraSearchWideFrom, or ahead on aheadThreads), print nothing and throw
  // noUsableCut on a failed cut, so that replicates can run side by side.
  randomState *stream = nullptr;
  // With a stream of its own: the threads a level's cuts may run ahead on
  // (search_ahead.h; the same cuts and stream as in order).  Only one search
  // at a time may run ahead, so only a replicate that runs alone sets it
  // above 1.
  int aheadThreads = 1;
  // How often each tree counts (null: each once), for a multiset of trees.
  const int *weights = nullptr;
};

// What a replicate's level throws when its ratio search finds no usable cut.
struct noUsableCut {
  int n;      // the level's elements
  int64_t Q;  // and its quartets
};

// Returns the root of a tree over the n elements of `elements`, each leaf once.
// goodEdges and badEdges are the level's n x n counts (local indices in list
// order) and Q its quartet count, at least 1; blockOf maps species ids to
// local indices (-1 for none; an element's own id maps to its index), and
// `trees` (allocated with new) the trees reduced to the level, which its
// sides count from (gene_counts.h).  Consumes the list, both matrices,
// blockOf (all from the guarded allocation) and `trees`.  New nodes take their ids from
// *nodeCounter, side 0 wholly before side 1.  A level whose ratio search finds no usable cut
// appends a report to the run log and ends the process with exit code 8 (throws noUsableCut, when
// forest->stream is set).
treeNode *find_gene_cut(eleNode *elements, int n, int64_t *goodEdges, int64_t *badEdges, int64_t Q,
                        int *blockOf, const geneForest *forest, levelTrees *trees,
                        int *nodeCounter);

// The first level: the elements in the reverse of `order` (the species ids in
// the order they first occur in the written-out quartets), their counts from
// every gene tree.  Returns the finished tree.  Q is written through *Q.  The
// trees may resolve at most kWideLevelQuartets quartets in all (find_cut.h),
// which bounds every level's Q; runGeneTrees refuses a set that resolves more.
treeNode *reconstructFromGenes(const int *order, int n, const geneForest *forest, int64_t *Q,
                               int *nodeCounter);

// Writes the failure report of a level to `log`: a time stamp and a line of
// dashes, the graph size and quartet count, then each element's species id
// with its local index.  Borrows everything.
void writeGeneFailureReport(FILE *log, int n, int64_t Q, const eleNode *elements);

#endif
