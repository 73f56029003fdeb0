// The sparse quartet graph of a level, built through one bucket per row.
//
// Each record gives each of its four elements one incidence: the element's
// partner on its own side, its two partners across, and the count.  The
// scatter puts an element's incidences into its bucket, grouped by the block
// of records they came from, and the number of blocks follows the number of
// threads.  The passes after it read a bucket only as a multiset: one counts
// each row's distinct partners, which gives the row offsets, and one writes
// them in rising order and sums the counts at their places.  A set's rising
// order is one order, and no order of adding changes an integer sum, so the
// graph is the same on any number of threads.
//
// Memory: 16 bytes per incidence, 64 per record, besides the graph and four
// arrays of n entries per thread; time O(Q + n + nnz log(row length)).
#include "fast/level_graph.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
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
  std::vector<size_t> first;             // n + 1 offsets
  std::unique_ptr<incidence[]> entries;  // 4 per record, left uninitialised until scattered
};

// An array of n ints per thread, every entry -1 when it is first handed out.
typedef tbb::enumerable_thread_specific<std::vector<int>> threadArray;

std::vector<int> &localArray(threadArray *arrays, int n) {
  std::vector<int> &array = arrays->local();
  if (array.empty()) array.assign((size_t)n, -1);
  return array;
}

// The first record of block b when `count` records form `blocks` blocks
// whose sizes differ by at most one.
size_t blockStart(size_t count, size_t blocks, size_t b) {
  return count / blocks * b + std::min(b, count % blocks);
}

// The scatter splits the records into one block per thread.  Each block
// counts its incidences per element, then places them in slots of its own
// within each bucket, so no two threads share a counter.
// Only elements lo..hi-1 get incidences: the other buckets stay empty.
void scatterQuartets(int n, int lo, int hi, const levelQuartet *quartets, size_t count,
                     buckets *out) {
  size_t size = (size_t)n;
  size_t threads =
      std::min((size_t)tbb::this_task_arena::max_concurrency(),
               tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
  size_t blocks = std::max((size_t)1, std::min(threads, count));
  std::vector<size_t> cursor(blocks * size, 0);  // block b's counter of element i at b * n + i
  auto eachBlock = [&](auto body) {
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, blocks, 1),
        [&](const tbb::blocked_range<size_t> &r) {
          for (size_t b = r.begin(); b != r.end(); b++)
            body(blockStart(count, blocks, b), blockStart(count, blocks, b + 1),
                 cursor.data() + b * size);
        },
        tbb::simple_partitioner());
  };
  eachBlock([&](size_t begin, size_t end, size_t *mine) {
    for (size_t q = begin; q != end; q++) {
      const int *sp = quartets[q].sp;
      // Callers pass only quartets over the level's elements, each named once.
      assert(sp[0] >= 0 && sp[0] < n && sp[1] >= 0 && sp[1] < n && sp[2] >= 0 && sp[2] < n &&
             sp[3] >= 0 && sp[3] < n);
      assert(sp[0] != sp[1] && sp[0] != sp[2] && sp[0] != sp[3] && sp[1] != sp[2] &&
             sp[1] != sp[3] && sp[2] != sp[3]);
      for (int k = 0; k < 4; k++)
        if (sp[k] >= lo && sp[k] < hi) mine[sp[k]]++;
    }
  });
  // Bucket i holds block 0's incidences of element i first, then block 1's, ...
  out->first.assign(size + 1, 0);
  size_t *first = out->first.data();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, size), [&](const tbb::blocked_range<size_t> &r) {
    for (size_t i = r.begin(); i != r.end(); i++)
      for (size_t b = 0; b < blocks; b++) first[i + 1] += cursor[b * size + i];
  });
  for (size_t i = 0; i < size; i++) first[i + 1] += first[i];
  tbb::parallel_for(tbb::blocked_range<size_t>(0, size), [&](const tbb::blocked_range<size_t> &r) {
    for (size_t i = r.begin(); i != r.end(); i++) {
      size_t at = first[i];
      for (size_t b = 0; b < blocks; b++) {
        size_t length = cursor[b * size + i];
        cursor[b * size + i] = at;
        at += length;
      }
    }
  });
  out->entries.reset(new incidence[first[size]]);
  incidence *entries = out->entries.get();
  eachBlock([&](size_t begin, size_t end, size_t *mine) {
    for (size_t q = begin; q != end; q++) {
      const int *sp = quartets[q].sp;
      uint32_t copies = quartets[q].count;
      for (int k = 0; k < 4; k++) {
        if (sp[k] < lo || sp[k] >= hi) continue;
        // k's partner on its side is k ^ 1; the other side is the other pair.
        int other = k < 2 ? 2 : 0;
        incidence share = {sp[k ^ 1], {sp[other], sp[other + 1]}, copies};
        entries[mine[sp[k]]++] = share;
      }
    }
  });
}

// A thread's arrays for the rows it fills, n entries each (bits: n bits);
// between rows every word of `bits` is 0.
struct rowScratch {
  std::vector<int> mark;       // the last row that met each column
  std::vector<int> place;      // a column's offset in the current row
  std::vector<uint64_t> bits;  // the current row's columns
};

// A row whose columns span at most this many words of the bit array per
// partner met is sorted through the bits, in time of the span; any other
// through std::sort.  Either way the time is within a constant of the sort's
// and both give the same columns.
const size_t kWordsPerPartner = 4;

// Writes the distinct partners of row `row`'s incidences first..last-1 into
// `col` in rising order and returns how many there are.
size_t rowColumns(const incidence *first, const incidence *last, int row, rowScratch *scratch,
                  int *col) {
  if (first == last) return 0;
  int low = first->same, high = first->same;
  for (const incidence *e = first; e != last; e++) {
    low = std::min(low, std::min(e->same, std::min(e->cross[0], e->cross[1])));
    high = std::max(high, std::max(e->same, std::max(e->cross[0], e->cross[1])));
  }
  size_t lowWord = (size_t)low / 64, highWord = (size_t)high / 64;
  size_t length = 0;
  if (highWord - lowWord + 1 <= kWordsPerPartner * 3 * (size_t)(last - first)) {
    uint64_t *bits = scratch->bits.data();
    for (const incidence *e = first; e != last; e++) {
      bits[e->same / 64] |= (uint64_t)1 << (e->same % 64);
      bits[e->cross[0] / 64] |= (uint64_t)1 << (e->cross[0] % 64);
      bits[e->cross[1] / 64] |= (uint64_t)1 << (e->cross[1] % 64);
    }
    for (size_t w = lowWord; w <= highWord; w++) {
      for (uint64_t word = bits[w]; word != 0; word &= word - 1)
        col[length++] = (int)(w * 64 + (size_t)__builtin_ctzll(word));
      bits[w] = 0;
    }
    return length;
  }
  int *mark = scratch->mark.data();
  for (const incidence *e = first; e != last; e++) {
    const int partners[3] = {e->same, e->cross[0], e->cross[1]};
    for (int x : partners)
      if (mark[x] != row) {
        mark[x] = row;
        col[length++] = x;
      }
  }
  std::sort(col, col + length);
  return length;
}

}  // namespace

template <class C>
void buildLevelGraph(int n, const levelQuartet *quartets, size_t count, levelGraph<C> *graph) {
  buildLevelGraphRows(n, 0, n, quartets, count, graph);
}

template <class C>
void buildLevelGraphRows(int n, int lo, int hi, const levelQuartet *quartets, size_t count,
                         levelGraph<C> *graph) {
  assert(n >= 0 && lo >= 0 && lo <= hi && hi <= n);
  // The old arrays go first, so they are not held beside the new ones.
  *graph = levelGraph<C>();
  graph->n = n;
  buckets all;
  scatterQuartets(n, lo, hi, quartets, count, &all);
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

  // The graph's arrays are zeroed side by side: most of that time goes to
  // the pages' first touch.
  size_t entriesTotal = start[n];
  tbb::parallel_invoke(
      [&] { graph->above.assign((size_t)n, 0); }, [&] { graph->col.assign(entriesTotal, 0); },
      [&] { graph->good.assign(entriesTotal, 0); }, [&] { graph->bad.assign(entriesTotal, 0); });
  int *col = graph->col.data();
  C *good = graph->good.data();
  C *bad = graph->bad.data();
  size_t *above = graph->above.data();

  // Each row: its distinct partners in rising order, then the bucket's counts
  // summed at their places (`place` holds a column's offset in the row).
  tbb::enumerable_thread_specific<rowScratch> scratches;
  tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int> &r) {
    rowScratch &scratch = scratches.local();
    if (scratch.mark.empty()) {
      scratch.mark.assign((size_t)n, -1);
      scratch.place.assign((size_t)n, -1);
      scratch.bits.assign(((size_t)n + 63) / 64, 0);
    }
    std::vector<int> &place = scratch.place;
    for (int i = r.begin(); i != r.end(); i++) {
      const incidence *first = entries + all.first[i], *last = entries + all.first[i + 1];
      size_t length = rowColumns(first, last, i, &scratch, col + start[i]);
      assert(length == start[i + 1] - start[i]);
      const int *rowCol = col + start[i];
      for (size_t k = 0; k < length; k++) place[rowCol[k]] = (int)k;
      C *rowGood = good + start[i];
      C *rowBad = bad + start[i];
      for (const incidence *e = first; e != last; e++) {
        C copies = (C)e->count;
        rowBad[place[e->same]] += copies;
        rowGood[place[e->cross[0]]] += copies;
        rowGood[place[e->cross[1]]] += copies;
      }
      above[i] = start[i] + (size_t)(std::upper_bound(rowCol, rowCol + length, i) - rowCol);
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
template void buildLevelGraphRows<int32_t>(int n, int lo, int hi, const levelQuartet *quartets,
                                           size_t count, levelGraph<int32_t> *graph);
template void buildLevelGraphRows<int64_t>(int n, int lo, int hi, const levelQuartet *quartets,
                                           size_t count, levelGraph<int64_t> *graph);
template void levelWeights<int32_t, int64_t>(const levelGraph<int32_t> *graph, int64_t ratio,
                                             int64_t *weight, float *sweepWeight);
template void levelWeights<int64_t, wideWeight>(const levelGraph<int64_t> *graph, wideWeight ratio,
                                                wideWeight *weight, float *sweepWeight);
