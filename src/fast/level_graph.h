// The quartet graph of one level in sparse rows, for levels too large for the
// n x n count matrices of reconstruction/quartet_graph.h: the good and bad
// counts of every pair of elements some quartet names together, and the
// weights formed from them at a ratio.  The graph owns its arrays; the
// quartets are borrowed.  Both routines run on the threads of the current
// oneTBB arena, and neither result depends on how many there are.
#ifndef TAVRIN_FAST_LEVEL_GRAPH_H
#define TAVRIN_FAST_LEVEL_GRAPH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cut/weights.h"

// ---- records ----

// One quartet ab|cd of a level in the level's own numbering 0..n-1 (four
// different numbers), standing for `count` tokens.
struct levelQuartet {
  int sp[4];
  uint32_t count;
};

// The quartet graph of a level: for every pair of elements some quartet
// names together, the pair's counts, in symmetric rows (both (i,j) and (j,i)),
// columns rising within a row, no diagonal entries.  C is int32_t or int64_t.
// A pair named only by records of count 0 has an entry with both counts 0.
template <class C>
struct levelGraph {
  typedef C countType;
  int n = 0;
  std::vector<size_t> start;  // n + 1 row offsets
  std::vector<size_t> above;  // n: first p of row i whose column is above i
  std::vector<int> col;
  std::vector<C> good;  // tokens with i and col[p] on different sides of the quartet
  std::vector<C> bad;   // tokens with i and col[p] on the same side
};

// ---- building and weighting ----

// Builds the graph of n elements from `count` quartets (borrowed), on the
// threads of the current oneTBB arena, replacing whatever `graph` held.  The
// result does not depend on the thread count.  The counts equal those
// handleQuartet adds up in the dense matrices: a record ab|cd adds its count
// to bad at {a,b} and {c,d} and to good at the four cross pairs.  C = int32_t
// is for levels whose token sum fits in an int32_t.  Every quartet must name
// four different numbers in 0..n-1 (asserted).
template <class C>
void buildLevelGraph(int n, const levelQuartet *quartets, size_t count, levelGraph<C> *graph);

// buildLevelGraph for rows lo..hi-1 only (0 <= lo <= hi <= n): those rows
// are the whole graph's, every other row is empty.  The quartets may be any
// that name an element of those rows (others add nothing).  A rank of a run
// over several processes holds its block of a level's rows so.
template <class C>
void buildLevelGraphRows(int n, int lo, int hi, const levelQuartet *quartets, size_t count,
                         levelGraph<C> *graph);

// The weights at `ratio`: weight[p] = good[p] - ratio * bad[p] in W (int64_t
// or wideWeight), and sweepWeight[p] = (float)(double)weight[p].  Both arrays
// (the caller's) hold col.size() entries; the graph is borrowed.  In
// parallel, thread-count independent.  Defined for (C, W) = (int32_t,
// int64_t) and (int64_t, wideWeight); each entry equals computeMat's at the
// same pair.
template <class C, class W>
void levelWeights(const levelGraph<C> *graph, W ratio, W *weight, float *sweepWeight);

#endif
