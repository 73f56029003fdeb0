// The sparse quartet graph of a level, built through one bucket per row.
//
// Each record gives each of its four elements one incidence: the element's
// partner on its own side, its two partners across, and the count.  The
// scatter puts an element's incidences into its bucket at slots drawn from
// an atomic cursor, so the order inside a bucket depends on the threads.  The
// passes after it read a bucket only as a multiset: the row's columns are its
// distinct partners, sorted, and each count is an integer sum, which no order
// of adding changes.  So the graph is the same on any number of threads.
//
// Memory: 16 bytes per incidence, 64 per record, besides the graph and a few
// arrays of n entries per thread; time O(Q + n + nnz log(row length)).
#include "reconstruction/level_graph.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>

namespace {

// One element's share of a record ab|cd: for a, same = b and cross = {c, d}.
struct incidence {
  int same;
  int cross[2];
  uint32_t count;
};

// The incidences of all records, bucket i (row i's) at first[i]..first[i+1]-1.
struct buckets {
  std::vector<size_t> first;            // n + 1 offsets
  std::unique_ptr<incidence[]> entries; // 4 per record, left uninitialised until scattered
};

// An array of n ints per thread, every entry -1 when it is first handed out.
typedef tbb::enumerable_thread_specific<std::vector<int>> threadArray;

std::vector<int> &localArray(threadArray *arrays, int n) {
  std::vector<int> &array = arrays->local();
  if (array.empty()) array.assign((size_t)n, -1);
  return array;
}

void scatterQuartets(int n, const levelQuartet *quartets, size_t count, buckets *out) {
  std::unique_ptr<std::atomic<size_t>[]> cursor(new std::atomic<size_t>[(size_t)n]);
  for (int i = 0; i < n; i++) cursor[i].store(0, std::memory_order_relaxed);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count), [&](const tbb::blocked_range<size_t> &r) {
    for (size_t q = r.begin(); q != r.end(); q++) {
      const int *sp = quartets[q].sp;
      // Callers pass only quartets over the level's elements, each named once.
      assert(sp[0] >= 0 && sp[0] < n && sp[1] >= 0 && sp[1] < n && sp[2] >= 0 && sp[2] < n &&
             sp[3] >= 0 && sp[3] < n);
      assert(sp[0] != sp[1] && sp[0] != sp[2] && sp[0] != sp[3] && sp[1] != sp[2] &&
             sp[1] != sp[3] && sp[2] != sp[3]);
      for (int k = 0; k < 4; k++) cursor[sp[k]].fetch_add(1, std::memory_order_relaxed);
    }
  });
  out->first.assign((size_t)n + 1, 0);
  for (int i = 0; i < n; i++) {
    size_t size = cursor[i].load(std::memory_order_relaxed);
    out->first[i + 1] = out->first[i] + size;
    cursor[i].store(out->first[i], std::memory_order_relaxed);
  }
  out->entries.reset(new incidence[out->first[n]]);
  incidence *entries = out->entries.get();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count), [&](const tbb::blocked_range<size_t> &r) {
    for (size_t q = r.begin(); q != r.end(); q++) {
      const int *sp = quartets[q].sp;
      uint32_t copies = quartets[q].count;
      for (int k = 0; k < 4; k++) {
        // k's partner on its side is k ^ 1; the other side is the other pair.
        int other = k < 2 ? 2 : 0;
        incidence share = {sp[k ^ 1], {sp[other], sp[other + 1]}, copies};
        entries[cursor[sp[k]].fetch_add(1, std::memory_order_relaxed)] = share;
      }
    }
  });
}

}  // namespace

template <class C>
void buildLevelGraph(int n, const levelQuartet *quartets, size_t count, levelGraph<C> *graph) {
  assert(n >= 0);
  // The old arrays go first, so they are not held beside the new ones.
  *graph = levelGraph<C>();
  graph->n = n;
  buckets all;
  scatterQuartets(n, quartets, count, &all);
  const incidence *entries = all.entries.get();

  // Row lengths: the distinct partners in each bucket.
  graph->start.assign((size_t)n + 1, 0);
  size_t *start = graph->start.data();
  {
    threadArray marks;
    tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int> &r) {
      std::vector<int> &mark = localArray(&marks, n);
      for (int i = r.begin(); i != r.end(); i++) {
        size_t length = 0;
        for (size_t e = all.first[i]; e < all.first[i + 1]; e++) {
          const int partners[3] = {entries[e].same, entries[e].cross[0], entries[e].cross[1]};
          for (int x : partners)
            if (mark[x] != i) {
              mark[x] = i;
              length++;
            }
        }
        start[i + 1] = length;
      }
    });
  }
  for (int i = 0; i < n; i++) start[i + 1] += start[i];

  size_t entriesTotal = start[n];
  graph->above.assign((size_t)n, 0);
  graph->col.assign(entriesTotal, 0);
  graph->good.assign(entriesTotal, 0);
  graph->bad.assign(entriesTotal, 0);
  int *col = graph->col.data();
  C *good = graph->good.data();
  C *bad = graph->bad.data();
  size_t *above = graph->above.data();

  // Each row: its distinct partners in rising order, then the bucket's counts
  // summed at their places (`place` holds a column's offset in the row).
  threadArray marks, places;
  tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int> &r) {
    std::vector<int> &mark = localArray(&marks, n);
    std::vector<int> &place = localArray(&places, n);
    for (int i = r.begin(); i != r.end(); i++) {
      size_t p = start[i];
      for (size_t e = all.first[i]; e < all.first[i + 1]; e++) {
        const int partners[3] = {entries[e].same, entries[e].cross[0], entries[e].cross[1]};
        for (int x : partners)
          if (mark[x] != i) {
            mark[x] = i;
            col[p++] = x;
          }
      }
      assert(p == start[i + 1]);
      std::sort(col + start[i], col + p);
      for (size_t k = start[i]; k < p; k++) place[col[k]] = (int)(k - start[i]);
      C *rowGood = good + start[i];
      C *rowBad = bad + start[i];
      for (size_t e = all.first[i]; e < all.first[i + 1]; e++) {
        C copies = (C)entries[e].count;
        rowBad[place[entries[e].same]] += copies;
        rowGood[place[entries[e].cross[0]]] += copies;
        rowGood[place[entries[e].cross[1]]] += copies;
      }
      above[i] = (size_t)(std::upper_bound(col + start[i], col + p, i) - col);
    }
  });
}

template <class C, class W>
void levelWeights(const levelGraph<C> *graph, W ratio, W *weight, float *sweepWeight) {
  const C *good = graph->good.data();
  const C *bad = graph->bad.data();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, graph->col.size()),
                    [&](const tbb::blocked_range<size_t> &r) {
                      for (size_t p = r.begin(); p != r.end(); p++) {
                        W w = (W)good[p] - (W)bad[p] * ratio;
                        weight[p] = w;
                        sweepWeight[p] = (float)(double)w;
                      }
                    });
}

template void buildLevelGraph<int32_t>(int n, const levelQuartet *quartets, size_t count,
                                       levelGraph<int32_t> *graph);
template void buildLevelGraph<int64_t>(int n, const levelQuartet *quartets, size_t count,
                                       levelGraph<int64_t> *graph);
template void levelWeights<int32_t, int64_t>(const levelGraph<int32_t> *graph, int64_t ratio,
                                             int64_t *weight, float *sweepWeight);
template void levelWeights<int64_t, wideWeight>(const levelGraph<int64_t> *graph, wideWeight ratio,
                                                wideWeight *weight, float *sweepWeight);
