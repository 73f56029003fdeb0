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
// are those from column i on.  Column i's later entries are the (k, i) with
// k > i, which row i pushes once it is final.  lastEarlier[i] is the last
// column below i in row i, -1 when there is none: row i can start once every
// row up to it has pushed.  Weights are converted to double once, as every
// step would convert them.
struct sweepLists {
  std::vector<size_t> ownStart;
  std::vector<int> ownCol;
  std::vector<double> ownWeight;
  std::vector<size_t> laterStart;
  std::vector<int> laterRow;  // rising within a column
  std::vector<double> laterWeight;
  std::vector<int> lastEarlier;
};

void splitAtDiagonal(const sparseRows *rows, sweepLists *lists) {
  size_t n = (size_t)rows->n;
  size_t total = rows->start[n];
  lists->ownStart.assign(n + 1, 0);
  lists->laterStart.assign(n + 1, 0);
  lists->lastEarlier.assign(n, -1);
  for (size_t i = 0; i < n; i++) {
    for (size_t p = rows->start[i]; p < rows->start[i + 1]; p++) {
      size_t j = (size_t)rows->col[p];
      if (j >= i) {
        lists->ownStart[i + 1]++;
      } else {
        lists->laterStart[j + 1]++;
        lists->lastEarlier[i] = (int)j;
      }
    }
  }
  for (size_t i = 0; i < n; i++) {
    lists->ownStart[i + 1] += lists->ownStart[i];
    lists->laterStart[i + 1] += lists->laterStart[i];
  }
  lists->ownCol.resize(lists->ownStart[n]);
  lists->ownWeight.resize(lists->ownStart[n]);
  lists->laterRow.resize(total - lists->ownStart[n]);
  lists->laterWeight.resize(total - lists->ownStart[n]);
  std::vector<size_t> own(lists->ownStart.begin(), lists->ownStart.end() - 1);
  std::vector<size_t> later(lists->laterStart.begin(), lists->laterStart.end() - 1);
  // Rows are walked in rising order, so each column's later rows rise too.
  for (size_t i = 0; i < n; i++) {
    for (size_t p = rows->start[i]; p < rows->start[i + 1]; p++) {
      size_t j = (size_t)rows->col[p];
      double w = (double)rows->weight[p];
      if (j >= i) {
        lists->ownCol[own[i]] = (int)j;
        lists->ownWeight[own[i]++] = w;
      } else {
        lists->laterRow[later[j]] = (int)i;
        lists->laterWeight[later[j]++] = w;
      }
    }
  }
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

// What one sweep reads and writes.
struct sweepState {
  const sweepLists *lists;
  const double *scaled;  // last sweep's vectors times kStep, 3 per row
  float *partial;        // partial sums of the rows not yet started, 3 per row
  std::vector<pushSource> pending;
  size_t head;  // pending[head..] may still hold pushes
};

inline void push(float *partial, const int *laterRow, const double *laterWeight, size_t q,
                 double sx, double sy, double sz) {
  float *v = partial + 3 * (size_t)laterRow[q];
  double w = laterWeight[q];
  v[0] = step(v[0], sx, w);
  v[1] = step(v[1], sy, w);
  v[2] = step(v[2], sz, w);
}

// Makes `steps` steps on each of the A running chains, and after each round
// up to A pending pushes, oldest row first.
template <int A>
void runLanes(laneSet *lanes, size_t steps, sweepState *s) {
  const int *ownCol = s->lists->ownCol.data();
  const double *ownWeight = s->lists->ownWeight.data();
  const int *laterRow = s->lists->laterRow.data();
  const double *laterWeight = s->lists->laterWeight.data();
  const double *scaled = s->scaled;
  float *partial = s->partial;
  float x[A], y[A], z[A];
  size_t p[A];
#pragma GCC unroll 4
  for (int g = 0; g < A; g++) {
    x[g] = lanes->x[g];
    y[g] = lanes->y[g];
    z[g] = lanes->z[g];
    p[g] = lanes->p[g];
  }
  pushSource *src = s->head < s->pending.size() ? &s->pending[s->head] : nullptr;
  size_t q = src != nullptr ? src->q : 0, qEnd = src != nullptr ? src->qEnd : 0;
  for (size_t t = 0; t < steps; t++) {
    // Unrolled, so that every chain lives in registers.
#pragma GCC unroll 4
    for (int g = 0; g < A; g++) {
      const double *u = scaled + 3 * (size_t)ownCol[p[g]];
      double w = ownWeight[p[g]];
      x[g] = step(x[g], u[0], w);
      y[g] = step(y[g], u[1], w);
      z[g] = step(z[g], u[2], w);
      p[g]++;
    }
#pragma GCC unroll 4
    for (int g = 0; g < A; g++) {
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
        if (q == qEnd) continue;
      }
      push(partial, laterRow, laterWeight, q++, src->sx, src->sy, src->sz);
    }
  }
  if (src != nullptr) src->q = q;
#pragma GCC unroll 4
  for (int g = 0; g < A; g++) {
    lanes->x[g] = x[g];
    lanes->y[g] = y[g];
    lanes->z[g] = z[g];
    lanes->p[g] = p[g];
  }
}

// Starts row i in a free lane: first the pushes into it that are still
// pending, oldest row first, then its diagonal entry, which acts on the row
// as it stands mid-update.
void startRow(int i, laneSet *lanes, sweepState *s) {
  const sweepLists *lists = s->lists;
  const int *laterRow = lists->laterRow.data();
  for (size_t k = s->head; k < s->pending.size(); k++) {
    pushSource *src = &s->pending[k];
    if (src->q < src->qEnd && laterRow[src->q] == i)
      push(s->partial, laterRow, lists->laterWeight.data(), src->q++, src->sx, src->sy, src->sz);
  }
  float *v = s->partial + 3 * (size_t)i;
  float x = v[0], y = v[1], z = v[2];
  size_t p = lists->ownStart[i], pEnd = lists->ownStart[i + 1];
  if (p < pEnd && lists->ownCol[p] == i) {
    double w = lists->ownWeight[p++];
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
  std::vector<double> scaled(3 * (size_t)n);
  std::vector<float> partial(3 * (size_t)n);
  std::vector<char> finished((size_t)n);
  sweepState s;
  s.lists = &lists;
  s.scaled = scaled.data();
  s.partial = partial.data();
  s.pending.reserve((size_t)n);
  for (int sweepIndex = 0; sweepIndex < kSweeps; sweepIndex++) {
    // Every row's chain starts from its vector as the last sweep left it.
    memcpy(partial.data(), vectors, 3 * (size_t)n * sizeof(float));
    for (size_t k = 0; k < 3 * (size_t)n; k++) scaled[k] = (double)vectors[k] * kStep;
    sweep(n, vectors, &s, &finished);
  }
}
