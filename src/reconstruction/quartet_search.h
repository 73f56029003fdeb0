// The tree search on a quartet file: the file's quartets as the search's
// input (indexed by taxon, with their repeat counts), the satisfied count of
// any tree as tavrin-score counts it, and the stages of `search=` shared by
// the default run and the fast mode (the design's tree, a climb from it, the
// program over clusters and a climb from its tree), each scored exactly.
#ifndef TAVRIN_RECONSTRUCTION_QUARTET_SEARCH_H
#define TAVRIN_RECONSTRUCTION_QUARTET_SEARCH_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reconstruction/tree_search.h"
#include "records.h"

// ---- the input --------------------------------------------------------------

// The quartets of a file over taxa 0..taxa-1.  Each record keeps the order it
// was written in (a, b | c, d) and its count; a record that names a taxon
// twice, or a species without a taxon, is left out.
struct quartetSearchIndex {
  int taxa;
  std::vector<std::array<int, 4>> quartet;  // taxa, as written
  std::vector<int64_t> count;               // tokens each record stands for
  std::vector<size_t> taxonStart;           // taxon t's records are byTaxon[taxonStart[t] ..
  std::vector<int> byTaxon;                 //   taxonStart[t + 1] - 1], in list order
};

// Builds *index afresh from the list `quartets` (borrowed, left as it is).
// taxonOfSpecies[id] for ids 0..largestId is the taxon of species id, -1 for
// none.
void makeQuartetSearchIndex(const qrtNode *quartets, const int *taxonOfSpecies, int largestId,
                            int taxa, quartetSearchIndex *index);

// The search's input read from `index` (borrowed for as long as the source is
// used).  `quadrants` walks the records of the smallest listed part's taxa
// (a counted quartet has exactly one taxon there), `tripartition` those of
// the smaller of first and second (a counted quartet has one or two taxa
// there, and is counted at the first of them).  Both keep their marks in
// scratch of the calling thread, so any number of threads may call at once.
quartetSource quartetFileSource(const quartetSearchIndex *index);

// ---- scoring -------------------------------------------------------------------

// The tokens of `index` that the tree satisfies: those a,b|c,d where the tree
// pairs a with b.  The tree is node i with father father[i] in pre-order
// (father[0] == -1), taxon taxonOfNode[i] on a leaf (-1 on other nodes); it
// may have polytomies (four taxa meeting in one node are unresolved) and
// nodes of one son, and must hold every taxon of the index.  Two leaves meet
// at the least depth between them in leaf order; the tree pairs a with b
// when meet(a,b) + meet(c,d) exceeds meet(a,c) + meet(b,d).  Records are
// judged on `threads` threads; the sum is exact.
int64_t quartetsSatisfied(const quartetSearchIndex &index, const int *father,
                          const int *taxonOfNode, int count, int threads);

// The tree under `root` (borrowed) as a pre-order father array, sons from the
// front of each list, with each leaf's taxon taxonOfSpecies[val].
void nodeTreeFathers(const treeNode *root, const int *taxonOfSpecies, std::vector<int> *father,
                     std::vector<int> *taxonOfNode);

// ---- the stages of search= -----------------------------------------------------

// The climb's reach: radius 3 (each subtree tried at every place up to three
// crossings away once the interchanges gain nothing) up to kWideClimbTaxa
// taxa, radius 2 above, where a round of radius 3 costs too much (10^4
// species at 100 quartets each: the fast mode's 1.2 s become 2.2 s with
// radius 2, 5.0 s with 3, 9.3 s with 4); at most kQuartetSearchRounds rounds.
constexpr int kSearchRadius = 3;
constexpr int kWideClimbTaxa = 20000;
constexpr long long kQuartetSearchRounds = 64;

// The radius of the climbs over `taxa` taxa.
int searchRadius(int taxa);

// The most taxa the cluster program takes: above it search=deep runs the
// design and the climb only, and says so on standard error.  The program
// holds each cluster as bits over all taxa and pairs clusters to find their
// splits: at 10^4 species and 100 quartets each, 56,294 clusters and a deep
// run of 31 s against 1.2 s; at 10^5 the bits alone would pass 6 GB.
constexpr int kDeepMostTaxa = 10000;

// A tree as the search reads it: pre-order fathers and taxa, as for
// quartetsSatisfied.
struct taxonTree {
  std::vector<int> father;
  std::vector<int> taxonOfNode;
};

// More trees over the taxa for search=deep, from a run that can make them:
// appends to *trees, in the numbering taxonOfSpecies gives, the trees it
// grows from the quartet list `quartets` over `elements` (borrowed; qrtCount
// tokens, ids at most maxEle) on `threads` threads.
typedef void (*moreSearchTrees)(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                                int maxEle, const int *taxonOfSpecies, int threads,
                                std::vector<taxonTree> *trees);

// What the stages found.
struct quartetSearchOutcome {
  searchStage kept = kSearchDesign;  // whose tree to write
  searchTree tree;                   // that tree, unless the design's is kept
  std::string lines;                 // the stage lines, each ended by a newline
};

// Runs the stages up to `level` (kSearchDesign or above) from `design`, on
// `threads` threads: the design's score; with local or deep, climbTree from
// the design's tree (polytomies made combs); with deep (at most kDeepMostTaxa
// taxa), bestTreeOfClusters over the clusters of the design's tree, the
// climbed tree and each of `others` (more trees over the same taxa, made
// binary as the design's is, each also climbed and both its clusters lent),
// then a climb from the program's tree.  Keeps
// the stage whose tree satisfies the most tokens, the earliest on a tie, and
// writes the lines:
//   search design: quartets satisfied <k> of <Q> (<k/Q>)
//   search local: quartets satisfied <k> of <Q> (<k/Q>), moves <m>, rounds <r>
//   search deep: quartets satisfied <k> of <Q> (<k/Q>), clusters <c>, splits <s>, moves <m>
//   search kept: <design|local|deep>
// with k/Q as "%.6f" and Q = qrtCount.
void searchPastDesign(const quartetSearchIndex &index, int64_t qrtCount, const taxonTree &design,
                      const std::vector<taxonTree> &others, searchStage level, int threads,
                      quartetSearchOutcome *outcome);

// The kept tree in Newick, species ids as labels (speciesOfTaxon), ended by
// ";\n".
std::string searchTreeText(const searchTree &tree, const std::vector<int> &speciesOfTaxon);

#endif
