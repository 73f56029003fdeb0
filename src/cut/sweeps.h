// The relaxation of the sphere embedding: kSweeps sweeps that push
// positively weighted pairs apart and pull negatively weighted ones together,
// every vector normalised after its row.  Part of the cut engine, used by the
// plane stage (sphere_cut).
#ifndef TAVRIN_CUT_SWEEPS_H
#define TAVRIN_CUT_SWEEPS_H

#include <atomic>
#include <cmath>

#include "cut/count_rows.h"
#include "cut/sparse_rows.h"

// Number of relaxation sweeps of one call.
constexpr int kSweeps = 280;

// The step of one relaxation update; a double.
constexpr double kStep = -0.01;

// Scales the vector (x, y, z) to unit length: the squared length summed in
// the order x, y, z, each product added in double and the sum rounded to
// float, then each component divided by its square root and rounded to float.
inline void normalizeComponents(float &x, float &y, float &z) {
  float s = (float)((double)x * (double)x);
  s = (float)((double)s + (double)y * (double)y);
  s = (float)((double)s + (double)z * (double)z);
  // A zero vector has no direction; dividing would turn it into NaNs that
  // spread through every later sweep, so it is left as it is.
  if (s == 0) return;
  double length = sqrt((double)s);
  x = (float)((double)x / length);
  y = (float)((double)y / length);
  z = (float)((double)z / length);
}

// Runs the kSweeps relaxation sweeps in place over the non-zero entries of
// each row (borrowed): in each sweep, row by row, every non-zero column j of
// row i moves v_i by (v_j * kStep) * w, for j < i with this sweep's v_j and
// for j > i with the last sweep's, and v_i is then normalised.
// Where the processor has AVX the pushes of finished rows use it.  Weights are
// read once, each converted to double.
template <class W>
void relaxSphere(int n, float *vectors, const sparseRowsOf<W> *rows);

// relaxSphere with the pushes chosen: with AVX when `widePushes` (only where
// processorHasAvx()), with SSE2 otherwise.  Both give the same vectors.
template <class W>
void relaxSphereUsing(int n, float *vectors, const sparseRowsOf<W> *rows, bool widePushes);
bool processorHasAvx();

// relaxSphere that looks at *stop before every sweep and gives up, returning
// false with the vectors half relaxed, once it is set; true when all kSweeps
// sweeps ran.  For cuts whose result may no longer be wanted.
template <class W>
bool relaxSphereUnlessStopped(int n, float *vectors, const sparseRowsOf<W> *rows,
                              const std::atomic<bool> *stop);

// How a cut's sweeps read the weights of a level's count rows.
enum countWeightsRead {
  // Each weight formed from its counts wherever a step reads it: the cut
  // holds nothing that grows with the pairs.
  kFormedWhereRead,
  // The non-zero weights above the diagonal listed once as doubles (12 bytes
  // a pair and 8 a row), which the steps read: the sweeps of a weighted
  // matrix, without the conversions of every step, which bound the sweeps
  // of sparse levels.
  kListedOnce
};

// The sweeps over a level's count rows (borrowed) at `ratio`: the vectors
// relaxSphere leaves on the matrix of weights good - ratio * bad.  Listed
// once, they are those vectors bit for bit; formed where read, the pairs of
// weight 0 at this ratio alone are stepped by 0, which can differ only in the
// sign of a zero component, and no cut can see that.  Each weight is formed
// in 64 bits where every weight of the level fits there, else in 128.  Gives
// up as relaxSphereUnlessStopped does once *stop is set (a null stop never
// is).  W is int64_t over int32_t rows, or wideWeight over any.
template <class S, class W>
bool relaxCounts(float *vectors, const countRowsOf<S> *rows, W ratio, countWeightsRead read,
                 const std::atomic<bool> *stop);

// relaxCounts with the pushes chosen, as relaxSphereUsing chooses them.
template <class S, class W>
bool relaxCountsUsing(float *vectors, const countRowsOf<S> *rows, W ratio, countWeightsRead read,
                      bool widePushes, const std::atomic<bool> *stop);

#endif
