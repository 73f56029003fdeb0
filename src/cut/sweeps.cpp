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
#include "cut/sweeps.h"

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Rows whose chains run side by side.
constexpr int kLanes = 4;

// The entries one sweep walks, split at the diagonal.  Row i's own entries
// are those of the columns above i, p in ownBegin[i]..ownEnd[i]-1, and its
// diagonal entry stands apart.  Column i's later entries are the (k, i) with
// k > i, q in laterBegin[i]..laterEnd[i]-1, which row i pushes once it is
// final; in a symmetric matrix they are row i's own entries, and the later
// ranges are the own ones, so a sweep streams every entry once.
// lastEarlier[i] is the last column below i in row i, -1 when there is none:
// row i can start once every row up to it has pushed.  The weights are read
// through the sweep's functors, own and later, as doubles: a list converted
// once (an int64_t weight and the same wideWeight convert to the same
// correctly rounded double, so both weight types give the same lists), or a
// level's counts formed at the cut's ratio and converted where they are read.
struct sweepLists {
  const size_t *ownBegin, *ownEnd;
  const int *ownCol;
  const size_t *laterBegin, *laterEnd;
  const int *laterRow;           // rising within a column
  std::vector<double> diagonal;  // 0 where the row has no diagonal entry
  std::vector<int> lastEarlier;
  // What a list of weights holds: its own entries compacted, and the later
  // lists of a matrix that is not symmetric.
  std::vector<size_t> ownStart;
  std::vector<int> ownColStore;
  std::vector<double> ownWeight;
  std::vector<size_t> laterStartStore;
  std::vector<int> laterRowStore;
  std::vector<double> laterWeightStore;
};

// Weights converted once, entry p at weight[p].
struct doubleList {
  const double *weight;
  double operator()(size_t p) const { return weight[p]; }
};

// A level's counts at a ratio whose weights fit in 64 bits: each formed
// exactly there and converted, which gives the double the weight type's own
// conversion gives.
template <class S>
struct countsIn64 {
  const S *good;
  const S *bad;
  int64_t ratio;
  double operator()(size_t p) const { return (double)((int64_t)good[p] - (int64_t)bad[p] * ratio); }
};

// The same in 128 bits, for ratios whose weights pass 64 bits.
template <class S>
struct countsIn128 {
  const S *good;
  const S *bad;
  wideWeight ratio;
  double operator()(size_t p) const {
    return (double)((wideWeight)good[p] - (wideWeight)bad[p] * ratio);
  }
};

// The own lists of any rows whose weights `weight` gives as doubles: the
// non-zero weights above the diagonal compacted, the diagonal, and each
// row's last non-zero column below it; the later lists are the own ones,
// as for a symmetric matrix.
template <class Weight>
void listAboveDiagonal(const rowShape &shape, const Weight &weight, sweepLists *lists) {
  size_t n = (size_t)shape.n;
  lists->ownStart.assign(n + 1, 0);
  lists->diagonal.assign(n, 0.0);
  lists->lastEarlier.assign(n, -1);
  size_t above = 0;
  for (size_t i = 0; i < n; i++) above += shape.start[i + 1] - shape.above[i];
  lists->ownColStore.reserve(above);
  lists->ownWeight.reserve(above);
  for (size_t i = 0; i < n; i++) {
    for (size_t p = shape.start[i]; p < shape.start[i + 1]; p++) {
      double w = weight(p);
      if (w == 0) continue;
      size_t j = (size_t)shape.col[p];
      if (j > i) {
        lists->ownColStore.push_back((int)j);
        lists->ownWeight.push_back(w);
      } else if (j == i) {
        lists->diagonal[i] = w;
      } else {
        lists->lastEarlier[i] = (int)j;
      }
    }
    lists->ownStart[i + 1] = lists->ownColStore.size();
  }
  lists->ownBegin = lists->ownStart.data();
  lists->ownEnd = lists->ownStart.data() + 1;
  lists->ownCol = lists->ownColStore.data();
  lists->laterBegin = lists->ownBegin;
  lists->laterEnd = lists->ownEnd;
  lists->laterRow = lists->ownCol;
}

// The lists of a matrix's non-zero entries, each weight converted once; a
// matrix that is not symmetric gets later lists of its own.
template <class W>
void splitAtDiagonal(const sparseRowsOf<W> *rows, sweepLists *lists) {
  listAboveDiagonal(
      shapeOf(rows), [rows](size_t p) { return (double)rows->weight[p]; }, lists);
  if (rows->symmetric) return;
  size_t n = (size_t)rows->n;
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
  lists->laterBegin = start.data();
  lists->laterEnd = start.data() + 1;
  lists->laterRow = lists->laterRowStore.data();
}

// The lists of a level's count rows: its rows' own ranges in place, shared
// by every cut, and only the diagonal (at this cut's ratio) and each row's
// last earlier column of the cut's own.  A pair whose weight is 0 at this
// ratio alone stays in the lists and is stepped by 0: that leaves every
// vector as skipping it does, but for the sign of a zero component, and no
// later step, normalisation, dot product or plane side depends on a zero's
// sign, so the cut is the same.
template <class S, class Weight>
void listsOfCounts(const countRowsOf<S> *rows, const Weight &weight, sweepLists *lists) {
  size_t n = (size_t)rows->n;
  lists->ownBegin = rows->above;
  lists->ownEnd = rows->start + 1;
  lists->ownCol = rows->col;
  lists->laterBegin = lists->ownBegin;
  lists->laterEnd = lists->ownEnd;
  lists->laterRow = lists->ownCol;
  lists->diagonal.assign(n, 0.0);
  lists->lastEarlier.assign(n, -1);
  for (size_t i = 0; i < n; i++) {
    size_t p = rows->above[i];
    if (p > rows->start[i] && (size_t)rows->col[p - 1] == i) lists->diagonal[i] = weight(--p);
    if (p > rows->start[i]) lists->lastEarlier[i] = rows->col[p - 1];
  }
}

// One step: v + scaled * w rounded to float, where scaled is u * kStep.
inline float step(float v, double scaled, double w) { return (float)((double)v + scaled * w); }

// A final row whose pushes are not all made: the next entry q..qEnd of its
// column's later entries, and its vector times kStep, packed once as every
// push takes it: x and y as a pair, z in both elements.
struct pushSource {
  size_t q, qEnd;
  __m128d sxy, sz;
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
template <class Own, class Later>
struct sweepState {
  const sweepLists *lists;
  Own own;
  Later later;
  const double *scaled;  // last sweep's vectors times kStep
  float *partial;        // partial sums of the rows not yet started
  std::vector<pushSource> pending;
  size_t head;  // pending[head..] may still hold pushes
};

// The sweep loop, for any processor and for those with AVX.
namespace narrow {
#define TAVRIN_WIDE_PUSHES 0
#include "cut/sweep_lanes.inc"
#undef TAVRIN_WIDE_PUSHES
}  // namespace narrow

#pragma GCC push_options
#pragma GCC target("avx")
namespace wide {
#define TAVRIN_WIDE_PUSHES 1
#include "cut/sweep_lanes.inc"
#undef TAVRIN_WIDE_PUSHES
}  // namespace wide
#pragma GCC pop_options
}  // namespace

template <class Own, class Later>
static bool relaxLists(int n, float *vectors, const sweepLists *lists, Own own, Later later,
                       bool widePushes, const std::atomic<bool> *stop) {
  if (n <= 0) return true;
  // Four slots a row; pairs load from 16-byte boundaries, which is where
  // operator new places every block.
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "rows must start on 16 bytes");
  std::vector<double> scaledRows(4 * (size_t)n);
  std::vector<float> partialRows(4 * (size_t)n);
  double *scaled = scaledRows.data();
  float *partial = partialRows.data();
  std::vector<char> finished((size_t)n);
  sweepState<Own, Later> s;
  s.lists = lists;
  s.own = own;
  s.later = later;
  s.scaled = scaled;
  s.partial = partial;
  s.pending.reserve((size_t)n);
  for (int sweepIndex = 0; sweepIndex < kSweeps; sweepIndex++) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    // Every row's chain starts from its vector as the last sweep left it.
    for (size_t i = 0; i < (size_t)n; i++) {
      for (int k = 0; k < 3; k++) {
        partial[4 * i + k] = vectors[3 * i + k];
        scaled[4 * i + k] = (double)vectors[3 * i + k] * kStep;
      }
      partial[4 * i + 3] = 0;
      scaled[4 * i + 3] = 0;
    }
    if (widePushes)
      wide::sweep(n, vectors, &s, &finished);
    else
      narrow::sweep(n, vectors, &s, &finished);
  }
  return true;
}

template <class W>
static bool relaxUntil(int n, float *vectors, const sparseRowsOf<W> *rows, bool widePushes,
                       const std::atomic<bool> *stop) {
  if (n <= 0) return true;
  sweepLists lists;
  splitAtDiagonal(rows, &lists);
  doubleList own = {lists.ownWeight.data()};
  doubleList later = rows->symmetric ? own : doubleList{lists.laterWeightStore.data()};
  return relaxLists(n, vectors, &lists, own, later, widePushes, stop);
}

// The sweeps of count rows at one ratio whose weights `weight` forms, read
// as `read` says.
template <class S, class Weight>
static bool relaxCountsWith(float *vectors, const countRowsOf<S> *rows, const Weight &weight,
                            countWeightsRead read, bool widePushes, const std::atomic<bool> *stop) {
  int n = rows->n;
  sweepLists lists;
  if (read == kFormedWhereRead) {
    listsOfCounts(rows, weight, &lists);
    return relaxLists(n, vectors, &lists, weight, weight, widePushes, stop);
  }
  // The lists of the matrix of these weights.
  listAboveDiagonal(shapeOf(rows), weight, &lists);
  doubleList listed = {lists.ownWeight.data()};
  return relaxLists(n, vectors, &lists, listed, listed, widePushes, stop);
}

template <class S, class W>
bool relaxCountsUsing(float *vectors, const countRowsOf<S> *rows, W ratio, countWeightsRead read,
                      bool widePushes, const std::atomic<bool> *stop) {
  if (rows->n <= 0) return true;
  // Weights of type int64_t are formed in it as computeMat forms them.
  if (std::is_same<W, int64_t>::value || weightsFitInt64(rows, ratio))
    return relaxCountsWith(vectors, rows, countsIn64<S>{rows->good, rows->bad, (int64_t)ratio},
                           read, widePushes, stop);
  return relaxCountsWith(vectors, rows, countsIn128<S>{rows->good, rows->bad, (wideWeight)ratio},
                         read, widePushes, stop);
}

template <class S, class W>
bool relaxCounts(float *vectors, const countRowsOf<S> *rows, W ratio, countWeightsRead read,
                 const std::atomic<bool> *stop) {
  return relaxCountsUsing(vectors, rows, ratio, read, processorHasAvx(), stop);
}

template <class W>
void relaxSphereUsing(int n, float *vectors, const sparseRowsOf<W> *rows, bool widePushes) {
  relaxUntil(n, vectors, rows, widePushes, nullptr);
}

bool processorHasAvx() {
  // Set where the processor has AVX and the system saves its registers.
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

template <class W>
void relaxSphere(int n, float *vectors, const sparseRowsOf<W> *rows) {
  relaxSphereUsing(n, vectors, rows, processorHasAvx());
}

template <class W>
bool relaxSphereUnlessStopped(int n, float *vectors, const sparseRowsOf<W> *rows,
                              const std::atomic<bool> *stop) {
  return relaxUntil(n, vectors, rows, processorHasAvx(), stop);
}

template void relaxSphereUsing(int, float *, const sparseRows *, bool);
template void relaxSphereUsing(int, float *, const sparseRowsOf<wideWeight> *, bool);
template void relaxSphere(int, float *, const sparseRows *);
template void relaxSphere(int, float *, const sparseRowsOf<wideWeight> *);
template bool relaxSphereUnlessStopped(int, float *, const sparseRows *, const std::atomic<bool> *);
template bool relaxSphereUnlessStopped(int, float *, const sparseRowsOf<wideWeight> *,
                                       const std::atomic<bool> *);
template bool relaxCountsUsing(float *, const countRowsOf<int32_t> *, int64_t, countWeightsRead,
                               bool, const std::atomic<bool> *);
template bool relaxCountsUsing(float *, const countRowsOf<int32_t> *, wideWeight, countWeightsRead,
                               bool, const std::atomic<bool> *);
template bool relaxCountsUsing(float *, const countRowsOf<int64_t> *, wideWeight, countWeightsRead,
                               bool, const std::atomic<bool> *);
template bool relaxCounts(float *, const countRowsOf<int32_t> *, int64_t, countWeightsRead,
                          const std::atomic<bool> *);
template bool relaxCounts(float *, const countRowsOf<int32_t> *, wideWeight, countWeightsRead,
                          const std::atomic<bool> *);
template bool relaxCounts(float *, const countRowsOf<int64_t> *, wideWeight, countWeightsRead,
                          const std::atomic<bool> *);
template bool relaxCountsUsing(float *, const countRowsOf<uint32_t> *, wideWeight, countWeightsRead,
                               bool, const std::atomic<bool> *);
template bool relaxCounts(float *, const countRowsOf<uint32_t> *, wideWeight, countWeightsRead,
                          const std::atomic<bool> *);
