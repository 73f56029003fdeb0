// The sphere-embedding cut.  Vector components and plane normals are stored as
// floats; every product, sum, square root and quotient is formed in double and
// rounded to float where it is stored, in the order written here.
#include "cut/sphere_cut.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/alloc.h"
#include "base/random_draws.h"
#include "cut/cut_scores.h"
#include "cut/refine.h"

// Batches of planes: at most kBatches of kPlanesPerBatch each.
static const int kBatches = 10;
static const int kPlanesPerBatch = 5;

double randfloat() { return nextRandom() / 2147483648.0; }

float dotProduct(const float *u, const float *v) {
  float sum = 0;
  // The product of two floats is exact in double, so rounding happens only in the sum and its
  // store; taking the terms in another order could change the last bit.
  for (int k = 0; k < 3; k++) sum = (float)((double)sum + (double)u[k] * (double)v[k]);
  return sum;
}

void normalize(float *v) { normalizeComponents(v[0], v[1], v[2]); }

void printVec(const float *v) {
  printf("Vector is [");
  for (int k = 0; k < 3; k++) printf("%f:", (double)v[k]);
  printf("\n");
}

// The draws of a cut, from the process's stream or from a cursor the caller
// holds; each a double in [0, 1) as randfloat makes it.
namespace {
struct processDraws {
  double operator()() const { return randfloat(); }
};
// The functor is passed by value but holds a pointer, so each copy advances the one cursor: the
// plane draws go on where the embedding draws ended.
struct cursorDraws {
  randomCursor *stream;
  double operator()() const { return nextRandomAt(stream) / 2147483648.0; }
};
}  // namespace

template <class Draws>
static void embedWith(int n, float *vectors, Draws draw) {
  for (int i = 0; i < n; i++) {
    float *v = vectors + 3 * (size_t)i;
    // Centres the draw on zero, in [-0.5, 0.5): a draw of 0.75 gives 0.25. Without the shift every
    // vector would start in the same octant.
    for (int k = 0; k < 3; k++) v[k] = (float)(draw() - 0.5);
    normalize(v);
  }
}

void embedSphere(int n, float *vectors) { embedWith(n, vectors, processDraws()); }

// Keeps two side arrays, the best cut so far and the one being tried. Whether another batch runs
// is tested only between batches, so draws come in steps of 15 (five planes of three).
template <class Weights, class Draws>
static int *cutSphereWith(const rowShape &shape, Weights weights, const float *vectors,
                          Draws draw) {
  typedef typename Weights::type W;
  int n = shape.n;
  size_t size = n > 0 ? (size_t)n : 0;
  int *best = (int *)my_calloc(size, sizeof(int));
  int *temp_part = (int *)my_calloc(size, sizeof(int));
  // Matches the all-zero start, which cuts no pair. A plane with a negative score is therefore
  // never kept.
  W bestScore = 0;
  bool degenerate = true;  // the all-zero start has every element on one side
  for (int batch = 0; batch < kBatches && degenerate; batch++) {
    for (int plane = 0; plane < kPlanesPerBatch; plane++) {
      float normal[3];
      // The normal is left unnormalised, since only the sign of the dot product is used below.
      for (int k = 0; k < 3; k++) normal[k] = (float)(draw() - 0.5);
      int count[2] = {0, 0};
      for (size_t i = 0; i < size; i++) {
        float d = dotProduct(normal, vectors + 3 * i);
        // An element lying exactly on the plane goes to side 0, so a zero normal puts all of them
        // there.
        int side = d <= 0 ? 0 : 1;
        temp_part[i] = side;
        count[side]++;
      }
      W score = scoreOfShape(shape, weights, temp_part);
      // A tie replaces the best only while that is degenerate; later ties keep the earlier plane.
      if (score > bestScore || (score == bestScore && degenerate)) {
        // Swapping the pointers saves a copy. The old best becomes scratch, which the next plane
        // overwrites in full.
        std::swap(temp_part, best);
        bestScore = score;
        // This can turn true again: after an 8 split 5 and 5, a 10 split 1 and 9 wins and calls
        // for another batch. With n of 3 or less one side always has at most one element, so all
        // 50 planes are tried.
        degenerate = count[0] <= 1 || count[1] <= 1;
      }
    }
  }
  assert(__null != temp_part);
  // After the swaps this is whichever buffer lost; the other passes to the caller.
  free(temp_part);
  return best;
}

// The element count comes from the rows, not from n, so the vectors must hold three floats for
// each row.
template <class W>
int *cutSphere(int n, const float *vectors, const sparseRowsOf<W> *rows) {
  (void)n;
  return cutSphereWith(shapeOf(rows), weightsOf(rows), vectors, processDraws());
}

// One cut with its draws from `draw`; null when *stop is set before the
// relaxation ends.
template <class W, class Draws>
static int *cutWith(int n, const W *adjMat, int *smallerSide, Draws draw,
                    const std::atomic<bool> *stop) {
  size_t size = n > 0 ? (size_t)n : 0;
  float *vectors = (float *)my_malloc(3 * size * sizeof(float));
  embedWith(n, vectors, draw);
  sparseRowsOf<W> rows;
  buildSparseRows(n, adjMat, &rows);
  // Both branches run the same sweeps. The flag is read before each sweep, so one set during the
  // last sweep no longer cancels the cut.
  if (stop == nullptr) {
    relaxSphere(n, vectors, &rows);
  } else if (!relaxSphereUnlessStopped(n, vectors, &rows, stop)) {
    free(vectors);
    freeSparseRows(&rows);
    return nullptr;
  }
  int *best = cutSphereWith(shapeOf(&rows), weightsOf(&rows), vectors, draw);
  free(vectors);

  refineCut(best, &rows);
  freeSparseRows(&rows);

  // Counted after refinement, because its moves change the side sizes.
  int count[2] = {0, 0};
  for (size_t i = 0; i < size; i++) count[best[i]]++;
  *smallerSide = count[0] < count[1] ? count[0] : count[1];
  return best;
}

// The cut of a level's count rows at `ratio`, as cutWith cuts the matrix of
// those weights: every weight formed where it is read.
template <class S, class W, class Draws>
static int *cutCountsWith(const countRowsOf<S> *rows, W ratio, countWeightsRead read,
                          int *smallerSide, Draws draw, const std::atomic<bool> *stop) {
  int n = rows->n;
  size_t size = n > 0 ? (size_t)n : 0;
  float *vectors = (float *)my_malloc((3 * size > 0 ? 3 * size : 1) * sizeof(float));
  embedWith(n, vectors, draw);
  // A null stop is passed straight on; the relaxation then always finishes, and null is never
  // returned.
  if (!relaxCounts(vectors, rows, ratio, read, stop)) {
    free(vectors);
    return nullptr;
  }
  // The shape only borrows the level's arrays, so nothing of the rows is freed here.
  const rowShape shape = shapeOf(rows);
  // With good 5, bad 2 and ratio 3 a pair weighs 5 - 3 * 2 = -1. A pair that comes to 0 stays in
  // the rows and adds nothing to the refinement's gains.
  const countWeights<S, W> weights = weightsAt(rows, ratio);
  int *best = cutSphereWith(shape, weights, vectors, draw);
  free(vectors);
  refineShape(best, shape, weights);
  int count[2] = {0, 0};
  for (size_t i = 0; i < size; i++) count[best[i]]++;
  *smallerSide = count[0] < count[1] ? count[0] : count[1];
  return best;
}

template <class S, class W>
int *cutCounts(const countRowsOf<S> *rows, W ratio, countWeightsRead read, int *smallerSide) {
  return cutCountsWith(rows, ratio, read, smallerSide, processDraws(), nullptr);
}

template <class S, class W>
int *cutCountsFrom(const countRowsOf<S> *rows, W ratio, countWeightsRead read, int *smallerSide,
                   randomCursor *stream, const std::atomic<bool> *stop) {
  return cutCountsWith(rows, ratio, read, smallerSide, cursorDraws{stream}, stop);
}

template <class W>
int *maxCutHack(int n, const W *adjMat, int *smallerSide) {
  return cutWith(n, adjMat, smallerSide, processDraws(), nullptr);
}

template <class W>
int *maxCutFrom(int n, const W *adjMat, int *smallerSide, randomCursor *stream,
                const std::atomic<bool> *stop) {
  return cutWith(n, adjMat, smallerSide, cursorDraws{stream}, stop);
}

template <class W>
int *cutGraph(int n, const W *adjMat, int *smallerSide) {
  return maxCutHack(n, adjMat, smallerSide);
}

// The templates are defined in this source file, so other sources can link only to the type
// combinations instantiated here; a new one needs its own line.
template int *cutSphere(int, const float *, const sparseRows *);
template int *cutSphere(int, const float *, const sparseRowsOf<wideWeight> *);
template int *maxCutHack(int, const int64_t *, int *);
template int *maxCutHack(int, const wideWeight *, int *);
template int *maxCutFrom(int, const int64_t *, int *, randomCursor *, const std::atomic<bool> *);
template int *maxCutFrom(int, const wideWeight *, int *, randomCursor *, const std::atomic<bool> *);
template int *cutGraph(int, const int64_t *, int *);
template int *cutGraph(int, const wideWeight *, int *);
template int *cutCounts(const countRowsOf<int32_t> *, int64_t, countWeightsRead, int *);
template int *cutCounts(const countRowsOf<int32_t> *, wideWeight, countWeightsRead, int *);
template int *cutCounts(const countRowsOf<int64_t> *, wideWeight, countWeightsRead, int *);
template int *cutCountsFrom(const countRowsOf<int32_t> *, int64_t, countWeightsRead, int *,
                            randomCursor *, const std::atomic<bool> *);
template int *cutCountsFrom(const countRowsOf<int32_t> *, wideWeight, countWeightsRead, int *,
                            randomCursor *, const std::atomic<bool> *);
template int *cutCountsFrom(const countRowsOf<int64_t> *, wideWeight, countWeightsRead, int *,
                            randomCursor *, const std::atomic<bool> *);
template int *cutCounts(const countRowsOf<uint32_t> *, wideWeight, countWeightsRead, int *);
template int *cutCountsFrom(const countRowsOf<uint32_t> *, wideWeight, countWeightsRead, int *,
                            randomCursor *, const std::atomic<bool> *);
