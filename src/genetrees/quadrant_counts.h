// What gene trees say about any few parts of a set of taxa, at a cost set by
// the parts and not by the trees: the quartets with one taxon in each of four
// parts by their pairing, and the quartets ab|cd with a and b in two given
// parts and c, d in neither (the weight of a node of a tree whose sons hold
// the two parts).  Both count the resolved quartets of every gene tree, so a
// tree's score moves by exactly what they say when a search changes it.  The
// index borrows the gene trees and owns what it adds to them.
#ifndef TAVRIN_GENETREES_QUADRANT_COUNTS_H
#define TAVRIN_GENETREES_QUADRANT_COUNTS_H

#include <cstddef>
#include <vector>

#include "genetrees/gene_set.h"  // geneTreeView

// Counts that may pass 2^63 on large inputs, and signed so that differences
// of them are too.
__extension__ typedef __int128 quartetTally;

// ---- the index --------------------------------------------------------------

// The gene trees with every node's leaf count and each taxon's leaves.  Taxa
// are numbered 0..taxa-1 by the caller (taxonOfSpecies); gene-tree leaves of
// other species count in no part and in no rest.
struct geneQuadrantIndex {
  const geneTreeView *genes;  // borrowed
  size_t geneCount;
  int taxa;
  std::vector<size_t> firstNode;    // gene g's nodes are firstNode[g] .. firstNode[g + 1] - 1
  std::vector<int> leavesBelow;     // per node (all genes): leaves of the taxa at or below it
  std::vector<long long> sonPairs;  // per node: sum over its sons of C(leavesBelow, 2)
  std::vector<int> taxonAtNode;     // per node: the taxon of a leaf, -1 for none
  std::vector<int> geneLeaves;      // per gene: its leaves of the taxa
  std::vector<size_t> taxonStart;   // taxon t's leaves are leafOfTaxon[taxonStart[t] ..
  std::vector<size_t> leafOfTaxon;  //   taxonStart[t + 1] - 1], as global node indices,
                                    //   by gene then node
  std::vector<int> geneOfLeaf;      // the gene of each leafOfTaxon entry
  int largestGene;                  // the most nodes of one gene tree
  long long narrowBelow;            // trees of fewer leaves are summed in 64 bits (the tests
                                    //   set 0 to try the 128-bit sums everywhere)
};

// Builds *index afresh for `genes` (borrowed, kept borrowed by the index).
// taxonOfSpecies[id] for ids 0..largestId is the taxon of species id, -1 for
// a species in no part.  Costs one pass over the trees.
void makeGeneQuadrantIndex(const geneTreeView *genes, size_t geneCount, const int *taxonOfSpecies,
                           int largestId, int taxa, geneQuadrantIndex *index);

// ---- counting ---------------------------------------------------------------

// parts[0..2] list three disjoint non-empty sets of taxa (sizes[k] each); the
// fourth part is every other taxon.  Sets x[0] to the resolved gene-tree
// quartets with one leaf in each part that pair the first listed part with
// the second (and so the third with the rest), x[1] those pairing the first
// with the third, x[2] those pairing the first with the rest.  Four leaves in
// four parts are of four species, so several leaves of one species in a tree
// count exactly as the score counts them.  Costs, in each gene tree, about
// the nodes on the paths from the three parts' leaves to its root; safe to
// call from several threads at once.
void countQuadrants(const geneQuadrantIndex &index, const int *const parts[3], const int sizes[3],
                    quartetTally x[3]);

// The weight of the node whose three directions hold `first`, `second`
// (disjoint, non-empty) and the other taxa: the resolved gene-tree quartets
// with two leaves in two different directions and the other two together in
// the third.  A tree's satisfied quartet shows that pattern at the two ends
// of its inner path and nowhere else, so the weights summed over the
// internal nodes of a binary tree are twice its satisfied quartets when no
// gene tree repeats a species; a tree that does adds pairs of leaves of one
// species as a together-pair too.  Costs as countQuadrants for the two
// parts; safe to call from several threads at once.
quartetTally tripartitionWeight(const geneQuadrantIndex &index, const int *first, int firstSize,
                                const int *second, int secondSize);

// tripartitionWeight for several splits of one cluster at once: split i's
// first part is the taxa of `cluster` with firstPart[i * clusterSize + j]
// set for its j-th taxon (the second part the others, both non-empty), and
// weights[i] its weight.  The paths of the cluster's leaves are walked once
// for all the splits.  Safe to call from several threads at once.
void splitWeights(const geneQuadrantIndex &index, const int *cluster, int clusterSize,
                  const unsigned char *firstPart, int splits, quartetTally *weights);

// Releases the calling thread's scratch of the counts above (each thread
// keeps what its largest call needed): for the end of a search, so that no
// block outlives the run that made it.  Threads that end release theirs.
void releaseQuadrantScratch();

#endif
