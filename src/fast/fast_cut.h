// The fast mode's max-cut: the sphere embedding of the default engine with its
// sweeps in Jacobi order (every row from the last sweep's vectors, so the rows
// of a sweep run in parallel), an early stop once the embedding settles, the
// random planes scored in parallel, and the refinement on a priority
// structure.  Every loop over rows gives the same numbers on any number of
// threads: a row's sums run over its own entries in column order, and the
// sums across rows are of integers or maxima.  Runs on the threads of the
// calling oneTBB arena.
#ifndef TAVRIN_FAST_FAST_CUT_H
#define TAVRIN_FAST_FAST_CUT_H

#include <cstdint>

#include "base/level_random.h"
#include "cut/sparse_rows.h"
#include "fast/priority_refine.h"

// How hard one cut tries.
struct fastCutSettings {
  int minSweeps = 10;          // sweeps always made
  int maxSweeps = 280;         // sweeps at most
  double tolerance = 0.03;     // stop once no component moves more in a sweep
  refineLimits refine{50, 0};  // of the refinement: a pass ends 50 moves after its best
};

// What one cut did, for the benchmarks' tables.
struct fastCutStats {
  int sweeps = 0;                                                // relaxation sweeps made
  int planes = 0;                                                // random planes tried
  double sweepSeconds = 0, planeSeconds = 0, refineSeconds = 0;  // wall time of each stage
};

// Cuts the graph of `rows` (borrowed; symmetric, no diagonal entries) whose
// weights, rounded to float, are also in `sweepWeight` (borrowed, one per
// entry).  Draws 3n numbers of *random for the start, then 3 a plane.
// Allocates the returned n sides (0 or 1; the caller frees them) and writes
// the smaller side's size.  `stats` may be null.
//
// Over several ranks (base/ranks.h), `share` says which rows each holds, and
// this rank's `rows` are only those (the others empty).  Every rank calls with the same
// generator, and every rank returns the cut one process returns with all the
// rows: each sweep's new vectors are made by their rows' rank and gathered,
// and the scores and gains are integer sums.  Null: one process.
template <class W>
int *fastMaxCut(const sparseRowsOf<W> *rows, const float *sweepWeight, levelRandom *random,
                const fastCutSettings &settings, int *smallerSide, fastCutStats *stats,
                const rankRows *share = nullptr);

// ---- the steps, for the tests ----

// One Jacobi sweep over vectors of four floats (x, y, z, 0; 16-byte aligned):
// with s the sum over row i of sweepWeight[p] * old[col[p]], each product and
// each sum rounded to float (four running sums, entry k of the row into sum
// k mod 4 in column order, then (s0 + s1) + (s2 + s3)), next[i] is old[i] + kStep * s
// formed in double, rounded to float and normalised.  Returns the largest
// change of a component.
double jacobiSweep(int n, const size_t *start, const int *col, const float *sweepWeight,
                   const float *old, float *next);

// jacobiSweep for rows lo..hi-1 only: the vectors of the other rows of
// `next` are left as they are.
double jacobiSweepRows(int lo, int hi, const size_t *start, const int *col,
                       const float *sweepWeight, const float *old, float *next);

// The plane stage over relaxed vectors of four floats: batches of five
// random normals (3 draws each) while fewer than 10 batches ran and the best
// cut leaves a side of one or none; a plane puts element i on side 1 when
// dotProduct(normal, v_i) > 0; the best score wins, the first of equal scores
// unless the best so far is degenerate.  A batch's five cuts are scored in one
// pass over the entries.  Allocates the returned cut; adds the planes tried
// to *planes.
// Over ranks, `share` as for fastMaxCut (every rank holds all the vectors).
template <class W>
int *cutByPlanes(const sparseRowsOf<W> *rows, const float *vectors, levelRandom *random,
                 int *planes, const rankRows *share = nullptr);

#endif
