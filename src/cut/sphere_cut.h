// The sphere-embedding max-cut: every element becomes a unit vector in three
// dimensions, 280 relaxation sweeps push positively weighted pairs apart and
// pull negatively weighted ones together, random planes through the centre cut
// the sphere, and the best plane cut is refined.  Every random draw and
// every rounding below is part of the result.
#ifndef TAVRIN_CUT_SPHERE_CUT_H
#define TAVRIN_CUT_SPHERE_CUT_H

#include <atomic>
#include <cmath>
#include <cstdint>

#include "base/random_draws.h"
#include "cut/count_rows.h"
#include "cut/sparse_rows.h"
#include "cut/sweeps.h"

// ---- the cut ----

// The engine is defined for int64_t and wideWeight weights.  On a wideWeight
// matrix whose weights and cut scores fit in 64 bits it gives the cut, the
// smaller side and the draws of the int64_t engine on the same matrix.

// Returns what maxCutHack returns for the same arguments.
template <class W>
int *cutGraph(int n, const W *adjMat, int *smallerSide);

// Cuts the n x n symmetric matrix `adjMat` (borrowed, zero diagonal).  Allocates
// the returned array of n sides (0 or 1), which the caller releases with free,
// and writes the number of elements on its smaller side through `smallerSide`.
// Draws 3n numbers for the embedding, then 3 for each plane tried (5 to 50).
template <class W>
int *maxCutHack(int n, const W *adjMat, int *smallerSide);

// maxCutHack drawing from *stream (advanced past the cut's draws) in place of
// the process's stream, for cuts run away from the run's own order.  Once
// *stop is set (a null stop never is) the relaxation gives up: the cut returns null and *stream and
// *smallerSide are left unspecified.  The same matrix and stream position give
// the same cut, smaller side and draws as maxCutHack.
template <class W>
int *maxCutFrom(int n, const W *adjMat, int *smallerSide, randomCursor *stream,
                const std::atomic<bool> *stop);

// ---- the cut of a level's counts ----

// The cut maxCutHack makes of the matrix computeMat builds from the level's
// counts at `ratio` (good - ratio * bad in W), made from the count rows
// (borrowed) without that matrix: the same sides, smaller side and draws.
// Its sweeps read the weights as `read` says (sweeps.h); its plane scores
// and refinement form each where they read it.  W is int64_t over int32_t
// rows (int counts), or wideWeight over any.
template <class S, class W>
int *cutCounts(const countRowsOf<S> *rows, W ratio, countWeightsRead read, int *smallerSide);

// cutCounts drawing from *stream and giving up once *stop is set, as
// maxCutFrom does.
template <class S, class W>
int *cutCountsFrom(const countRowsOf<S> *rows, W ratio, countWeightsRead read, int *smallerSide,
                   randomCursor *stream, const std::atomic<bool> *stop);

// What one cut of a level's counts holds beyond the count rows, at most: its
// vectors and plane sides, the sweeps' rows, queue and lists, the
// refinement's tables with gains of `weightBytes` each and its result,
// n * (160 + weightBytes) bytes, and with kListedOnce the listed weights,
// 12 bytes a pair above the diagonal and 8 a row.
template <class S>
inline size_t cutCountsBytes(const countRowsOf<S> *rows, size_t weightBytes,
                             countWeightsRead read) {
  size_t n = rows->n > 0 ? (size_t)rows->n : 0;
  size_t bytes = n * (160 + weightBytes);
  if (read == kListedOnce) {
    size_t above = 0;
    for (size_t i = 0; i < n; i++) above += rows->start[i + 1] - rows->above[i];
    bytes += 12 * above + 8 * n;
  }
  return bytes;
}

// ---- the steps of one call, in order ----

// Gives each of the n vectors (three floats each, contiguous) its random start:
// x, y, z of element 0, then of element 1, ..., each normalised.
void embedSphere(int n, float *vectors);

// Tries batches of five random planes while fewer than 10 batches ran and the
// best cut leaves at most one element on a side.  Allocates and returns the
// best plane cut (n sides, all 0 when no plane scores 0 or more), which the
// caller releases with free.  Borrows the vectors and the rows.
template <class W>
int *cutSphere(int n, const float *vectors, const sparseRowsOf<W> *rows);

// ---- vectors ----

// The next draw of the process's stream (base/random_draws) divided by
// 2147483648: a double in [0, 1).
double randfloat();

// Sum of u[k] * v[k], rounded to float after each term.
float dotProduct(const float *u, const float *v);

// Scales v to unit length in place.  A zero vector is left as it is.
void normalize(float *v);

// Prints "Vector is [" and the three components, each followed by ':'.
void printVec(const float *v);

#endif
