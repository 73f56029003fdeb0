// Replicates of the gene-tree run: the run's reconstruction made again on
// other multisets of gene trees (the trees drawn again with replacement, or
// each gene's own bootstrap trees), each with a random stream of its own, so
// that replicates run side by side and the process's own stream, which the
// run's tree draws from, is never touched.  A replicate names trees of a pool
// by index: it reuses the trees read once and never reparses them.
#ifndef TAVRIN_RECONSTRUCTION_GENE_REPLICATES_H
#define TAVRIN_RECONSTRUCTION_GENE_REPLICATES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/random_draws.h"
#include "genetrees/gene_set.h"
#include "records.h"

// ---- the draws of replicate r of a run seeded `seed` -----------------------

// The seed of the stream replicate r's search draws from (the run's own
// generator, seeded afresh): a mix of seed and r.
unsigned replicateStreamSeed(uint64_t seed, long long replicate);

// Fills *picks with `count` draws from 0..count-1 with replacement, from a
// generator of replicate r's own (splitmix64 seeded by a mix of seed and r;
// it does not touch the search's stream).
void drawWithReplacement(uint64_t seed, long long replicate, size_t count, std::vector<int> *picks);

// ---- the trees replicates take ----------------------------------------------

// Every tree a replicate may take, read once, with what each replicate needs
// of it: its view for the level counts, the ids in the order its quartet
// lines first name them, and the quartets it resolves.
struct genePool {
  std::vector<geneTree> trees;
  std::vector<std::vector<int>> species;  // backs `views`
  std::vector<geneTreeView> views;
  std::vector<std::vector<int>> firstIds;
  std::vector<wideCount> resolved;
  int maxEle;  // the largest species id of any tree; -1 when none has a leaf
};

// Fills *pool from `trees` (taken over), in their order.
void makeGenePool(std::vector<geneTree> trees, genePool *pool);

// The species ids in the order in which they first occur in the quartet file
// written for the trees pool.trees[picks[0]], pool.trees[picks[1]], ... in
// that order: quartetFileOrder of a set holding those trees.
void replicateOrder(const genePool &pool, const std::vector<int> &picks, std::vector<int> *ids);

// ---- one replicate -----------------------------------------------------------

// What came of one replicate.
struct replicateTree {
  std::string newick;  // the tree with taxon names, ";\n" at its end; empty when none
  wideCount resolved;  // quartets its trees resolve, saturating
  int failedN;         // a level of failedN elements and failedQ quartets had no usable cut;
  int64_t failedQ;     // failedN is 0 when none failed
};

// Reconstructs from the trees pool.trees[picks[0]], ... exactly as the
// gene-tree run does from a file holding them (the same order of elements,
// counts and search), drawing from *stream, the levels' counts on `threads`
// threads; leaf names from `names`.  Trees that resolve no quartet give no
// tree (an empty newick), as do trees that resolve more than
// kWideLevelQuartets (the caller tells those from `resolved`).  Runs beside
// other replicates on other threads; prints nothing.  `maxEle` is at least
// pool.maxEle.
void reconstructReplicate(const genePool &pool, const std::vector<int> &picks, const nameMap &names,
                          int maxEle, randomState *stream, int threads, replicateTree *out);

// Appends the tree under `node` (and its brothers) with the names of `ids` as
// leaf labels, quoted where Newick needs it, in the order print_tree2file
// writes the ids; no ';'.
void appendNamedTree(const treeNode *node, const nameMap &ids, std::string *out);

#endif
