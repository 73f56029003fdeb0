// The relaxation sweeps.  Every step of a row is v[k] + (u[k] * kStep) * w,
// formed in double and rounded to float, and each row's steps come in rising
// column order, exactly as a dense in-place sweep makes them; only the order
// in which independent steps of different rows are made differs.
//
// A row's steps form one chain: each needs the one before it.  In the
// in-place order row i's step for a column j < i also needs row j final, while
// its steps for columns j > i read last sweep's vectors, which are known from
// the start of the sweep.  So a row's own chain is only its columns from i on:
// the steps for the earlier columns are made by the earlier rows, each pushing
// its final vector into the partial sums of the later rows it touches, row by
// row in index order so that every partial sum takes its columns in rising
// order.  A row can start as soon as every earlier row it touches has pushed;
// up to kLanes rows run side by side, their chains interleaved step by step
// with the pushes still pending, which is what keeps the core busy while each
// chain waits on its last rounding.
#include <emmintrin.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cut/sphere_cut.h"

namespace {

// Rows whose chains run side by side.
constexpr int kLanes = 4;

// The entries one sweep walks, split at the diagonal.  Row i's own entries
// are those of the columns above i, and its diagonal entry stands apart.
// Column i's later entries are the (k, i) with k > i, which row i pushes once
// it is final; in a symmetric matrix they are row i's own entries, and the
// later lists point at those, so a sweep streams every entry once.
// lastEarlier[i] is the last column below i in row i, -1 when there is none:
// row i can start once every row up to it has pushed.  Weights are converted
// to double once, as every step would convert them.
struct sweepLists {
  std::vector<size_t> ownStart;
  std::vector<int> ownCol;
  std::vector<double> ownWeight;
  std::vector<double> diagonal;  // 0 where the row has no diagonal entry
  const size_t *laterStart;
  const int *laterRow;  // rising within a column
  const double *laterWeight;
  std::vector<size_t> laterStartStore;  // the later lists of a matrix that is not symmetric
  std::vector<int> laterRowStore;
  std::vector<double> laterWeightStore;
  std::vector<int> lastEarlier;
};

void splitAtDiagonal(const sparseRows *rows, sweepLists *lists) {
  size_t n = (size_t)rows->n;
  lists->ownStart.assign(n + 1, 0);
  lists->diagonal.assign(n, 0.0);
  lists->lastEarlier.assign(n, -1);
  lists->ownCol.reserve(rows->start[n] / 2 + n);
  lists->ownWeight.reserve(rows->start[n] / 2 + n);
  for (size_t i = 0; i < n; i++) {
    for (size_t p = rows->start[i]; p < rows->start[i + 1]; p++) {
      size_t j = (size_t)rows->col[p];
      double w = (double)rows->weight[p];
      if (j > i) {
        lists->ownStart[i + 1]++;
        lists->ownCol.push_back((int)j);
        lists->ownWeight.push_back(w);
      } else if (j == i) {
        lists->diagonal[i] = w;
      } else {
        lists->lastEarlier[i] = (int)j;
      }
    }
  }
  for (size_t i = 0; i < n; i++) lists->ownStart[i + 1] += lists->ownStart[i];
  if (rows->symmetric) {
    lists->laterStart = lists->ownStart.data();
    lists->laterRow = lists->ownCol.data();
    lists->laterWeight = lists->ownWeight.data();
    return;
  }
  std::vector<size_t> &start = lists->laterStartStore;
  start.assign(n + 1, 0);
  for (size_t i = 0; i < n; i++)
    for (size_t p = rows->start[i]; p < rows->start[i + 1] && (size_t)rows->col[p] < i; p++)
      start[rows->col[p] + 1]++;
  for (size_t i = 0; i < n; i++) start[i + 1] += start[i];
  lists->laterRowStore.resize(start[n]);
  lists->laterWeightStore.resize(start[n]);
  std::vector<size_t> next(start.begin(), start.end() - 1);
  // Rows are walked in rising order, so each column's later rows rise too.
  for (size_t i = 0; i < n; i++) {
    for (size_t p = rows->start[i]; p < rows->start[i + 1] && (size_t)rows->col[p] < i; p++) {
      size_t at = next[rows->col[p]]++;
      lists->laterRowStore[at] = (int)i;
      lists->laterWeightStore[at] = (double)rows->weight[p];
    }
  }
  lists->laterStart = start.data();
  lists->laterRow = lists->laterRowStore.data();
  lists->laterWeight = lists->laterWeightStore.data();
}

// One step: v + scaled * w rounded to float, where scaled is u * kStep.
inline float step(float v, double scaled, double w) { return (float)((double)v + scaled * w); }

// A final row whose pushes are not all made: the next entry q..qEnd of its
// column's later entries, and its vector times kStep.
struct pushSource {
  size_t q, qEnd;
  double sx, sy, sz;
};

// The rows running, each with its chain's place and value.
struct laneSet {
  int count;
  int row[kLanes];
  size_t p[kLanes], pEnd[kLanes];
  float x[kLanes], y[kLanes], z[kLanes];
};

// What one sweep reads and writes.  Rows take four slots of `scaled` and
// `partial`, the fourth 0, so that x and y load as one pair.
struct sweepState {
  const sweepLists *lists;
  const double *scaled;  // last sweep's vectors times kStep
  float *partial;        // partial sums of the rows not yet started
  std::vector<pushSource> pending;
  size_t head;  // pending[head..] may still hold pushes
};

// The steps below work on pairs of components with SSE2, where each element
// is rounded exactly as a lone step rounds it.  A step's cost is mostly its
// conversions between float and double, one per pair: x and y of a chain
// form one pair, and the z of two chains, or of two pushes, another.

// One push of a final row (its vector times kStep in sxy and sz) into one
// row, whose four slots load and store as one.  The fourth slot is scratch:
// it holds 0 or a copy of some z, and never reaches a vector.
inline void push(float *partial, const int *laterRow, const double *laterWeight, size_t q,
                 __m128d sxy, __m128d sz) {
  float *v = partial + 4 * (size_t)laterRow[q];
  __m128d w = _mm_load1_pd(laterWeight + q);
  __m128 row = _mm_load_ps(v);
  __m128d xy = _mm_add_pd(_mm_cvtps_pd(row), _mm_mul_pd(sxy, w));
  __m128d z = _mm_add_sd(_mm_cvtps_pd(_mm_movehl_ps(row, row)), _mm_mul_sd(sz, w));
  _mm_store_ps(v, _mm_movelh_ps(_mm_cvtpd_ps(xy), _mm_cvtpd_ps(z)));
}

// Two pushes of one final row into two different rows; their z share a pair.
inline void pushTwo(float *partial, const int *laterRow, const double *laterWeight, size_t q,
                    __m128d sxy, __m128d sz) {
  float *v = partial + 4 * (size_t)laterRow[q];
  float *u = partial + 4 * (size_t)laterRow[q + 1];
  __m128d w = _mm_load1_pd(laterWeight + q), w2 = _mm_load1_pd(laterWeight + q + 1);
  __m128 row = _mm_load_ps(v), row2 = _mm_load_ps(u);
  __m128d xy = _mm_add_pd(_mm_cvtps_pd(row), _mm_mul_pd(sxy, w));
  __m128d xy2 = _mm_add_pd(_mm_cvtps_pd(row2), _mm_mul_pd(sxy, w2));
  __m128d zz = _mm_cvtps_pd(_mm_unpackhi_ps(row, row2));
  zz = _mm_add_pd(zz, _mm_mul_pd(sz, _mm_unpacklo_pd(w, w2)));
  __m128 z = _mm_cvtpd_ps(zz);
  _mm_store_ps(v, _mm_movelh_ps(_mm_cvtpd_ps(xy), z));
  _mm_store_ps(u, _mm_movelh_ps(_mm_cvtpd_ps(xy2), _mm_shuffle_ps(z, z, 1)));
}

// Makes `steps` steps on each of the A running chains, and after each round
// up to A pending pushes, oldest row first.  Chain g keeps x and y in xy[g]
// and z in element g % 2 of zz[g / 2]; a chain without a partner steps a 0 by
// 0 in the other element.
template <int A>
void runLanes(laneSet *lanes, size_t steps, sweepState *s) {
  constexpr int H = (A + 1) / 2;
  const int *ownCol = s->lists->ownCol.data();
  const double *ownWeight = s->lists->ownWeight.data();
  const int *laterRow = s->lists->laterRow;
  const double *laterWeight = s->lists->laterWeight;
  const double *scaled = s->scaled;
  float *partial = s->partial;
  __m128 xy[A], zz[H];
  size_t p[A];
#pragma GCC unroll 4
  for (int g = 0; g < A; g++) {
    xy[g] = _mm_setr_ps(lanes->x[g], lanes->y[g], 0, 0);
    p[g] = lanes->p[g];
  }
#pragma GCC unroll 2
  for (int h = 0; h < H; h++)
    zz[h] = _mm_setr_ps(lanes->z[2 * h], 2 * h + 1 < A ? lanes->z[2 * h + 1] : 0, 0, 0);

  pushSource *src = s->head < s->pending.size() ? &s->pending[s->head] : nullptr;
  size_t q = src != nullptr ? src->q : 0, qEnd = src != nullptr ? src->qEnd : 0;
  __m128d sxy = _mm_setzero_pd(), sz = _mm_setzero_pd();
  if (src != nullptr) {
    sxy = _mm_setr_pd(src->sx, src->sy);
    sz = _mm_set1_pd(src->sz);
  }
  for (size_t t = 0; t < steps; t++) {
    // Unrolled, so that every chain lives in registers.
#pragma GCC unroll 2
    for (int h = 0; h < H; h++) {
      const int g = 2 * h;
      const double *u = scaled + 4 * (size_t)ownCol[p[g]];
      __m128d w = _mm_load1_pd(ownWeight + p[g]);
      __m128d a = _mm_cvtps_pd(xy[g]);
      a = _mm_add_pd(a, _mm_mul_pd(_mm_load_pd(u), w));
      xy[g] = _mm_cvtpd_ps(a);
      __m128d uz = _mm_load_sd(u + 2), wz = w;
      p[g]++;
      if (g + 1 < A) {
        const double *u2 = scaled + 4 * (size_t)ownCol[p[g + 1]];
        __m128d w2 = _mm_load1_pd(ownWeight + p[g + 1]);
        __m128d b = _mm_cvtps_pd(xy[g + 1]);
        b = _mm_add_pd(b, _mm_mul_pd(_mm_load_pd(u2), w2));
        xy[g + 1] = _mm_cvtpd_ps(b);
        uz = _mm_loadh_pd(uz, u2 + 2);
        wz = _mm_unpacklo_pd(w, w2);
        p[g + 1]++;
      }
      __m128d c = _mm_cvtps_pd(zz[h]);
      c = _mm_add_pd(c, _mm_mul_pd(uz, wz));
      zz[h] = _mm_cvtpd_ps(c);
    }
    for (int budget = A; budget > 0;) {
      if (q == qEnd) {
        if (src == nullptr) break;
        src->q = q;
        s->head++;
        if (s->head == s->pending.size()) {
          src = nullptr;
          break;
        }
        src = &s->pending[s->head];
        q = src->q;
        qEnd = src->qEnd;
        sxy = _mm_setr_pd(src->sx, src->sy);
        sz = _mm_set1_pd(src->sz);
        continue;
      }
      if (budget >= 2 && qEnd - q >= 2) {
        pushTwo(partial, laterRow, laterWeight, q, sxy, sz);
        q += 2;
        budget -= 2;
      } else {
        push(partial, laterRow, laterWeight, q++, sxy, sz);
        budget--;
      }
    }
  }
  if (src != nullptr) src->q = q;
  float out[4];
#pragma GCC unroll 4
  for (int g = 0; g < A; g++) {
    _mm_storeu_ps(out, xy[g]);
    lanes->x[g] = out[0];
    lanes->y[g] = out[1];
    lanes->p[g] = p[g];
  }
#pragma GCC unroll 2
  for (int h = 0; h < H; h++) {
    _mm_storeu_ps(out, zz[h]);
    lanes->z[2 * h] = out[0];
    if (2 * h + 1 < A) lanes->z[2 * h + 1] = out[1];
  }
}

// Starts row i in a free lane: first the pushes into it that are still
// pending, oldest row first, then its diagonal entry, which acts on the row
// as it stands mid-update.
void startRow(int i, laneSet *lanes, sweepState *s) {
  const sweepLists *lists = s->lists;
  const int *laterRow = lists->laterRow;
  for (size_t k = s->head; k < s->pending.size(); k++) {
    pushSource *src = &s->pending[k];
    if (src->q < src->qEnd && laterRow[src->q] == i)
      push(s->partial, laterRow, lists->laterWeight, src->q++, _mm_setr_pd(src->sx, src->sy),
           _mm_set1_pd(src->sz));
  }
  float *v = s->partial + 4 * (size_t)i;
  float x = v[0], y = v[1], z = v[2];
  size_t p = lists->ownStart[i], pEnd = lists->ownStart[i + 1];
  if (lists->diagonal[i] != 0) {
    double w = lists->diagonal[i];
    x = step(x, (double)x * kStep, w);
    y = step(y, (double)y * kStep, w);
    z = step(z, (double)z * kStep, w);
  }
  int g = lanes->count++;
  lanes->row[g] = i;
  lanes->p[g] = p;
  lanes->pEnd[g] = pEnd;
  lanes->x[g] = x;
  lanes->y[g] = y;
  lanes->z[g] = z;
}

void sweep(int n, float *vectors, sweepState *s, std::vector<char> *finished) {
  const sweepLists *lists = s->lists;
  std::fill(finished->begin(), finished->end(), 0);
  s->pending.clear();
  s->head = 0;
  laneSet lanes;
  lanes.count = 0;
  int next = 0;     // the next row to start
  int settled = 0;  // rows below it are final and have queued their pushes
  while (settled < n) {
    while (lanes.count < kLanes && next < n && lists->lastEarlier[next] < settled)
      startRow(next++, &lanes, s);
    // With every started row final, the next row can always start.
    assert(lanes.count > 0);
    size_t steps = SIZE_MAX;
    for (int g = 0; g < lanes.count; g++)
      if (lanes.pEnd[g] - lanes.p[g] < steps) steps = lanes.pEnd[g] - lanes.p[g];
    switch (lanes.count) {
      case 1:
        runLanes<1>(&lanes, steps, s);
        break;
      case 2:
        runLanes<2>(&lanes, steps, s);
        break;
      case 3:
        runLanes<3>(&lanes, steps, s);
        break;
      default:
        runLanes<kLanes>(&lanes, steps, s);
        break;
    }
    // Chains at their end: the row is normalised and final.  Later rows read
    // last sweep's vectors through `scaled`, so it is stored at once.
    for (int g = 0; g < lanes.count;) {
      if (lanes.p[g] != lanes.pEnd[g]) {
        g++;
        continue;
      }
      int i = lanes.row[g];
      float *v = vectors + 3 * (size_t)i;
      normalizeComponents(lanes.x[g], lanes.y[g], lanes.z[g]);
      v[0] = lanes.x[g];
      v[1] = lanes.y[g];
      v[2] = lanes.z[g];
      (*finished)[i] = 1;
      int last = --lanes.count;
      lanes.row[g] = lanes.row[last];
      lanes.p[g] = lanes.p[last];
      lanes.pEnd[g] = lanes.pEnd[last];
      lanes.x[g] = lanes.x[last];
      lanes.y[g] = lanes.y[last];
      lanes.z[g] = lanes.z[last];
    }
    // Final rows queue their pushes in index order.
    while (settled < next && (*finished)[settled]) {
      const float *v = vectors + 3 * (size_t)settled;
      s->pending.push_back({lists->laterStart[settled], lists->laterStart[settled + 1],
                            (double)v[0] * kStep, (double)v[1] * kStep, (double)v[2] * kStep});
      settled++;
    }
  }
  // Every push targets a later row, which took it when it started.
  for (size_t k = s->head; k < s->pending.size(); k++)
    assert(s->pending[k].q == s->pending[k].qEnd);
}

}  // namespace

void relaxSphere(int n, float *vectors, const sparseRows *rows) {
  if (n <= 0) return;
  sweepLists lists;
  splitAtDiagonal(rows, &lists);
  // Four slots a row; pairs load from 16-byte boundaries, which is where
  // operator new places every block.
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "rows must start on 16 bytes");
  std::vector<double> scaledRows(4 * (size_t)n);
  std::vector<float> partialRows(4 * (size_t)n);
  double *scaled = scaledRows.data();
  float *partial = partialRows.data();
  std::vector<char> finished((size_t)n);
  sweepState s;
  s.lists = &lists;
  s.scaled = scaled;
  s.partial = partial;
  s.pending.reserve((size_t)n);
  for (int sweepIndex = 0; sweepIndex < kSweeps; sweepIndex++) {
    // Every row's chain starts from its vector as the last sweep left it.
    for (size_t i = 0; i < (size_t)n; i++) {
      for (int k = 0; k < 3; k++) {
        partial[4 * i + k] = vectors[3 * i + k];
        scaled[4 * i + k] = (double)vectors[3 * i + k] * kStep;
      }
      partial[4 * i + 3] = 0;
      scaled[4 * i + 3] = 0;
    }
    sweep(n, vectors, &s, &finished);
  }
}
