// The fast mode's cut.  Vectors are floats, as in the default engine, each
// in four (x, y, z, 0) so that one SSE load reads it; a row's pushes are
// summed in float, entry by entry in column order, and a sweep reads only the
// last sweep's vectors, so the order in which rows are made does not matter.
#include "fast/fast_cut.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/cache_aligned_allocator.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/alloc.h"
#include "base/ranks.h"
#include "cut/sphere_cut.h"
#include "cut/sweeps.h"

// Batches of planes, as in the default engine: at most kBatches of
// kPlanesPerBatch each, while the best cut leaves a side of one or none.
static const int kBatches = 10;
static const int kPlanesPerBatch = 5;

// Rows a task of a parallel loop takes at least.
static const size_t kRowGrain = 32;

// A reduction over rows lo..hi-1 in parallel, or the body at once on this thread when the
// whole range is one task's share.
template <class T, class Body, class Join>
static T reduceRowRange(size_t lo, size_t hi, size_t grain, T zero, const Body &body,
                        const Join &join) {
  if (hi - lo <= grain) return body(tbb::blocked_range<size_t>(lo, hi, grain), zero);
  return tbb::parallel_reduce(tbb::blocked_range<size_t>(lo, hi, grain), zero, body, join);
}

// reduceRowRange over rows 0..n-1.
template <class T, class Body, class Join>
static T reduceRows(size_t n, size_t grain, T zero, const Body &body, const Join &join) {
  return reduceRowRange(0, n, grain, zero, body, join);
}

// Row i's new vector and how far its components moved.
static inline double sweepRow(size_t i, const size_t *start, const int *col,
                              const float *sweepWeight, const float *old, float *next) {
  // Four sums side by side, entry p of the row into sum (p - start) mod 4,
  // so that the additions do not wait on one another.
  __m128 sum[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  size_t p = start[i], end = start[i + 1];
  auto push = [&](int lane, size_t q) {
    __m128 u = _mm_load_ps(old + 4 * (size_t)col[q]);
    sum[lane] = _mm_add_ps(sum[lane], _mm_mul_ps(u, _mm_set1_ps(sweepWeight[q])));
  };
  for (; p + 4 <= end; p += 4) {
    push(0, p);
    push(1, p + 1);
    push(2, p + 2);
    push(3, p + 3);
  }
  for (int lane = 0; p < end; p++, lane++) push(lane, p);
  alignas(16) float pushed[4];
  _mm_store_ps(pushed, _mm_add_ps(_mm_add_ps(sum[0], sum[1]), _mm_add_ps(sum[2], sum[3])));
  const float *v = old + 4 * i;
  float *to = next + 4 * i;
  float x = (float)((double)v[0] + kStep * (double)pushed[0]);
  float y = (float)((double)v[1] + kStep * (double)pushed[1]);
  float z = (float)((double)v[2] + kStep * (double)pushed[2]);
  normalizeComponents(x, y, z);
  to[0] = x;
  to[1] = y;
  to[2] = z;
  to[3] = 0;
  double moved = 0;
  for (int k = 0; k < 3; k++) moved = std::max(moved, std::fabs((double)to[k] - (double)v[k]));
  return moved;
}

double jacobiSweep(int n, const size_t *start, const int *col, const float *sweepWeight,
                   const float *old, float *next) {
  return jacobiSweepRows(0, n, start, col, sweepWeight, old, next);
}

double jacobiSweepRows(int lo, int hi, const size_t *start, const int *col,
                       const float *sweepWeight, const float *old, float *next) {
  return reduceRowRange((size_t)lo, (size_t)hi, kRowGrain, 0.0,
                        [&](const tbb::blocked_range<size_t> &range, double moved) {
                          for (size_t i = range.begin(); i != range.end(); i++)
                            moved =
                                std::max(moved, sweepRow(i, start, col, sweepWeight, old, next));
                          return moved;
                        },
                        [](double a, double b) { return std::max(a, b); });
}

// The doubled scores of up to eight cuts at once, cut k being bit k of
// sides[i]: one pass over the entries above the diagonal, each counted twice.
// Over several ranks each sums its own rows, and the sums are added up.
template <class W>
static void batchScores(const sparseRowsOf<W> *rows, const uint8_t *sides, int cuts, W *scores,
                        const rankRows *share) {
  struct sums {
    W score[8];
  };
  sums zero;
  for (int k = 0; k < 8; k++) zero.score[k] = 0;
  sums total = reduceRows((size_t)rows->n, kRowGrain, zero,
                          [&](const tbb::blocked_range<size_t> &range, sums into) {
                            for (size_t i = range.begin(); i != range.end(); i++) {
                              uint8_t own = sides[i];
                              for (size_t p = rows->above[i]; p < rows->start[i + 1]; p++) {
                                unsigned apart = (unsigned)(own ^ sides[rows->col[p]]);
                                if (apart == 0) continue;
                                W w = rows->weight[p];
                                for (int k = 0; k < cuts; k++)
                                  if (apart >> k & 1u) into.score[k] += w;
                              }
                            }
                            return into;
                          },
                          [cuts](sums a, const sums &b) {
                            for (int k = 0; k < cuts; k++) a.score[k] += b.score[k];
                            return a;
                          });
  if (share != nullptr) ranksSum(total.score, cuts);
  for (int k = 0; k < cuts; k++) scores[k] = 2 * total.score[k];
}

// The plane stage: batches of five random normals, each cut scored, the best
// kept (the first of equal scores, unless the best so far leaves a side of one
// or none).  A batch's five cuts are scored in one pass.  Allocates the
// returned cut.
template <class W>
int *cutByPlanes(const sparseRowsOf<W> *rows, const float *vectors, levelRandom *random,
                 int *planes, const rankRows *share) {
  size_t n = (size_t)rows->n;
  int *best = (int *)my_calloc(n, sizeof(int));
  uint8_t *sides = (uint8_t *)my_calloc(n, 1);
  W bestScore = 0;
  bool degenerate = true;  // the all-zero start has every element on one side
  for (int batch = 0; batch < kBatches && degenerate; batch++) {
    float normal[kPlanesPerBatch][3];
    for (int plane = 0; plane < kPlanesPerBatch; plane++)
      for (int k = 0; k < 3; k++) normal[plane][k] = (float)(nextLevelUnit(random) - 0.5);
    *planes += kPlanesPerBatch;
    struct counts {
      size_t onSide1[kPlanesPerBatch];
    };
    counts none;
    for (int plane = 0; plane < kPlanesPerBatch; plane++) none.onSide1[plane] = 0;
    counts count = reduceRows(
        n, 4 * kRowGrain, none,
        [&](const tbb::blocked_range<size_t> &range, counts into) {
          for (size_t i = range.begin(); i != range.end(); i++) {
            unsigned bits = 0;
            for (int plane = 0; plane < kPlanesPerBatch; plane++) {
              unsigned side = dotProduct(normal[plane], vectors + 4 * i) <= 0 ? 0u : 1u;
              bits |= side << plane;
              into.onSide1[plane] += side;
            }
            sides[i] = (uint8_t)bits;
          }
          return into;
        },
        [](counts a, const counts &b) {
          for (int plane = 0; plane < kPlanesPerBatch; plane++)
            a.onSide1[plane] += b.onSide1[plane];
          return a;
        });
    W score[kPlanesPerBatch];
    batchScores(rows, sides, kPlanesPerBatch, score, share);
    for (int plane = 0; plane < kPlanesPerBatch; plane++) {
      if (score[plane] > bestScore || (score[plane] == bestScore && degenerate)) {
        for (size_t i = 0; i < n; i++) best[i] = sides[i] >> plane & 1;
        bestScore = score[plane];
        size_t onSide1 = count.onSide1[plane];
        degenerate = onSide1 <= 1 || n - onSide1 <= 1;
      }
    }
  }
  free(sides);
  return best;
}

template <class W>
int *fastMaxCut(const sparseRowsOf<W> *rows, const float *sweepWeight, levelRandom *random,
                const fastCutSettings &settings, int *smallerSide, fastCutStats *stats,
                const rankRows *share) {
  int n = rows->n;
  int lo = share != nullptr ? (int)share->blocks[(size_t)rankIndex()] : 0;
  int hi = share != nullptr ? (int)share->blocks[(size_t)rankIndex() + 1] : n;
  size_t size = (size_t)n;
  std::vector<float, tbb::cache_aligned_allocator<float>> store(8 * size + 8);
  float *vectors = store.data();
  float *next = store.data() + 4 * size + 4;
  for (size_t i = 0; i < size; i++) {
    float *v = vectors + 4 * i;
    for (int k = 0; k < 3; k++) v[k] = (float)(nextLevelUnit(random) - 0.5);
    v[3] = 0;
    normalize(v);
  }
  auto clock = [] { return std::chrono::steady_clock::now(); };
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  auto started = clock();
  int sweeps = 0;
  while (sweeps < settings.maxSweeps) {
    double moved = jacobiSweepRows(lo, hi, rows->start, rows->col, sweepWeight, vectors, next);
    if (share != nullptr) {
      // Every rank's rows of the sweep, the same floats on every rank.
      ranksMax(&moved, 1);
      ranksGatherBlocks(next, share->blocks.data(), 4 * sizeof(float));
    }
    std::swap(vectors, next);
    sweeps++;
    if (sweeps >= settings.minSweeps && moved < settings.tolerance) break;
  }
  double sweepSeconds = since(started);
  started = clock();
  int planes = 0;
  int *part = cutByPlanes(rows, vectors, random, &planes, share);
  double planeSeconds = since(started);
  started = clock();
  if (share != nullptr)
    refineCutByPriorityOnRanks(part, rows, settings.refine, share);
  else
    refineCutByPriority(part, rows, settings.refine);
  double refineSeconds = since(started);

  size_t onSide1 = 0;
  for (size_t i = 0; i < size; i++) onSide1 += (size_t)part[i];
  size_t smaller = std::min(onSide1, size - onSide1);
  *smallerSide = (int)smaller;
  if (stats != nullptr) {
    stats->sweeps += sweeps;
    stats->planes += planes;
    stats->sweepSeconds += sweepSeconds;
    stats->planeSeconds += planeSeconds;
    stats->refineSeconds += refineSeconds;
  }
  return part;
}

template int *fastMaxCut(const sparseRows *, const float *, levelRandom *, const fastCutSettings &,
                         int *, fastCutStats *, const rankRows *);
template int *fastMaxCut(const sparseRowsOf<wideWeight> *, const float *, levelRandom *,
                         const fastCutSettings &, int *, fastCutStats *, const rankRows *);
template int *cutByPlanes(const sparseRows *, const float *, levelRandom *, int *,
                          const rankRows *);
template int *cutByPlanes(const sparseRowsOf<wideWeight> *, const float *, levelRandom *, int *,
                          const rankRows *);
