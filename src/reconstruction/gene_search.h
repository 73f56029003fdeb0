// The tree search on gene trees: the gene trees as the search's input, the
// clusters the gene trees offer the cluster program, and the stages of
// `search=` in the gene-tree run (the design's tree, a climb from it, the
// program over clusters and a climb from its tree), each scored exactly.
#ifndef TAVRIN_RECONSTRUCTION_GENE_SEARCH_H
#define TAVRIN_RECONSTRUCTION_GENE_SEARCH_H

#include <cstdint>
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

// ---- the stages ---------------------------------------------------------------

// How far the search goes on an input whose gene trees hold `leaves` leaves
// of the taxa in all: the climbs' radius past the interchanges (search=local,
// and search=deep, which may cost more), the replicates whose trees' clusters
// the program takes, and the taxa its splits of gene-tree clusters may sum to,
// per taxon squared.  Small inputs get the most; every figure follows from
// the input alone, never from the threads or the time.
struct searchEffort {
  int localRadius;
  int deepRadius;
  int starts;  // climbs from random trees whose clusters the program takes too
  int replicates;
  double splitTaxa;
};
searchEffort effortFor(long long leaves, int taxa);

constexpr long long kGeneSearchRounds = 1000;  // rounds of one climb at most

struct geneSearchInput {
  const geneTreeView *views;  // the gene trees (borrowed)
  size_t viewCount;
  const int *taxonOfSpecies;  // per species id 0..largestId: its taxon, -1 for none
  int largestId;
  int taxa;
  std::vector<std::string> labels;  // per taxon, as Newick writes it
  std::vector<int> startFather;     // the tree the search starts from, as makeSearchTree
  std::vector<int> startTaxon;      //   reads it (pre-order, taxa at the leaves)
  const geneTreeView *replicates;   // trees whose clusters the program may use, on species
  size_t replicateCount;            //   ids as the gene trees (borrowed; may lack taxa)
  int threads;
  uint64_t seed;  // of the random trees the deep search climbs from
  bool progress;  // show the stages on standard error (a terminal)
};

// What each stage gave.
struct geneSearchStage {
  const char *name;   // "design" (or "start"), "local" or "deep"
  quartetTally gain;  // satisfied quartets over the start tree's
  long long moves, rounds, clusters, splits;
  std::string newick;  // the stage's tree, with ";\n"
};

// Runs the stages of `level` from the start tree; stages[0] is the start
// tree, then one entry per stage run.  *kept is the index of the stage with
// the most satisfied quartets (the earliest on a tie).  Gains are exact: the
// climbs' from the quadrant counts, the program's tree's from its weights, or
// from scoreGeneTrees when a gene tree repeats a species.
void searchGeneTrees(const geneSearchInput &input, searchStage level,
                     std::vector<geneSearchStage> *stages, size_t *kept);
