// The quartet graph of one level: two count matrices filled once per level,
// and the weighted matrix formed from them for each ratio the search tries.
// Square matrices are n x n blocks, row-major, entry (i, j) at i * n + j, over
// the level's local indices; the caller owns every matrix.
#ifndef TAVRIN_RECONSTRUCTION_QUARTET_GRAPH_H
#define TAVRIN_RECONSTRUCTION_QUARTET_GRAPH_H

#include <cstdint>

#include "cut/weights.h"
#include "records.h"

// ---- counts and weights ----

// Adds the record of quartet ab|cd to the counts, once for each token it
// stands for: its count at (i, j) and (j, i) of `badEdges` for the pairs
// {a, b} and {c, d}, and at those of `goodEdges` for the four cross pairs.
// The caller keeps every sum within an int.
// Borrows the quartet and `localIndex`.  A quartet naming a species twice
// prints "ERROR ERROR ERROR: two species are the same" and ends the process
// with exit code 8.  Every species must have a local index in 0..n-1.
void handleQuartet(const qrtNode *quartet, const int *localIndex, int n, int *goodEdges,
                   int *badEdges);

// The same on 64-bit counts, for the levels find_cut searches with 128-bit
// weights: those of more than kNarrowLevelQuartets quartets, whose pair
// counts may pass an int.
void handleQuartet(const qrtNode *quartet, const int *localIndex, int n, int64_t *goodEdges,
                   int64_t *badEdges);

// Writes every entry of `adjMat`: goodEdges - ratio * badEdges, formed in the
// weight type of `adjMat`, and 0 where all four counts of the pair are 0.
// Ends the process with exit code 7 when either count matrix or the result is
// not symmetric.  Counts are int or int64_t; the entries of a wideWeight
// matrix equal those of an int64_t one wherever the latter do not overflow.
void computeMat(int n, const int *goodEdges, const int *badEdges, int64_t *adjMat, int64_t ratio);
void computeMat(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t *adjMat,
                int64_t ratio);
void computeMat(int n, const int *goodEdges, const int *badEdges, wideWeight *adjMat,
                wideWeight ratio);
void computeMat(int n, const int64_t *goodEdges, const int64_t *badEdges, wideWeight *adjMat,
                wideWeight ratio);

// Ends the process with exit code 7 and the report computeMat gives when
// either count matrix is not symmetric; returns when both are.  Every
// computeMat that could follow would then succeed.
void checkCounts(int n, const int *goodEdges, const int *badEdges);
void checkCounts(int n, const int64_t *goodEdges, const int64_t *badEdges);

// ---- diagnostics (a run calls neither) ----

// Prints the local numbering of the n elements, the species-to-index table
// (entries 0..maxEle+3) and every non-zero weight of the level's graph at
// `ratio`.  Borrows both lists; `ignored` is not read.
void find_constant_ratio_cut(const eleNode *elements, int n, const qrtNode *quartets, int ignored,
                             int maxEle, int ratio);

// Prints every non-zero entry of an n x n matrix, row by row.
void printMat(int n, const int *matrix);
void printMat(int n, const int64_t *matrix);
void printMat(int n, const wideWeight *matrix);

#endif
