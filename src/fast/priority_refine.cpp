// Fiduccia-Mattheyses passes with the unlocked elements in an indexed binary
// heap.  The heap's order (gain descending, index ascending) is a total order,
// so its top is exactly the element refinePass's scan picks: the largest gain,
// the lowest index among equal gains.  The gains of unlocked elements, the
// running score and the sides change by the same integers in the same order
// as there (a moved element's gain is dropped, as the scan never reads it
// again), so every pass makes the same moves and meets the same scores.  The
// kept cut is the shortest prefix of the moves reaching the pass's highest
// score, as there, where only a strictly higher score replaces it.  Scores
// are on the doubled scale of scorePart.
#include "fast/priority_refine.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/ranks.h"
#include "cut/cut_scores.h"
#include "cut/refine.h"

namespace {

// An element in the heap with its gain beside it, so the heap's comparisons
// read one array.
template <class W>
struct heapEntry {
  W gain;
  int k;
};

// The unlocked elements of a pass, best first.  A moved element's gain is
// not kept: it is never chosen again in the pass.
template <class W>
struct gainHeap {
  int size;               // elements still in the heap
  heapEntry<W> *entries;  // entries[0..size-1]: the heap, entries[0] the next to move
  int *at;                // at[k]: k's place in entries, -1 once k has moved
};

}  // namespace

// Whether entry a moves before entry b.
template <class W>
static bool ahead(const heapEntry<W> &a, const heapEntry<W> &b) {
  return a.gain > b.gain || (a.gain == b.gain && a.k < b.k);
}

// Moves the entry at `slot` towards the top while it is ahead of its parent.
template <class W>
static void siftUp(gainHeap<W> *heap, int slot) {
  heapEntry<W> *entries = heap->entries;
  heapEntry<W> moving = entries[slot];
  while (slot > 0) {
    int parent = (slot - 1) / 2;
    if (!ahead(moving, entries[parent])) break;
    entries[slot] = entries[parent];
    heap->at[entries[slot].k] = slot;
    slot = parent;
  }
  entries[slot] = moving;
  heap->at[moving.k] = slot;
}

// Moves the entry at `slot` down while a child is ahead of it.
template <class W>
static void siftDown(gainHeap<W> *heap, int slot) {
  heapEntry<W> *entries = heap->entries;
  heapEntry<W> moving = entries[slot];
  for (;;) {
    int child = 2 * slot + 1;
    if (child >= heap->size) break;
    if (child + 1 < heap->size && ahead(entries[child + 1], entries[child])) child++;
    if (!ahead(entries[child], moving)) break;
    entries[slot] = entries[child];
    heap->at[entries[slot].k] = slot;
    slot = child;
  }
  entries[slot] = moving;
  heap->at[moving.k] = slot;
}

// Puts every element lo..hi-1 in the heap with its gain, in O(hi - lo).
template <class W>
static void fillHeap(gainHeap<W> *heap, const W *gain, int lo, int hi) {
  heap->size = hi - lo;
  for (int k = lo; k < hi; k++) {
    heap->entries[k - lo].gain = gain[k];
    heap->entries[k - lo].k = k;
    heap->at[k] = k - lo;
  }
  for (int slot = heap->size / 2 - 1; slot >= 0; slot--) siftDown(heap, slot);
}

// Takes the top entry out of the heap and returns it.
template <class W>
static heapEntry<W> popTop(gainHeap<W> *heap) {
  heapEntry<W> top = heap->entries[0];
  heap->at[top.k] = -1;
  heap->size--;
  if (heap->size > 0) {
    heap->entries[0] = heap->entries[heap->size];
    siftDown(heap, 0);
  }
  return top;
}

// The running score must equal a fresh score of the working cut.  An int64_t
// score is written through wideWeight, in the same decimal.
template <class W>
static void checkScore(W running, const sparseRowsOf<W> *rows, const int *part) {
  checkRunningScore(running, sparseScoreInParallel(rows, part));
}

// gain[k]: what k's move alone adds to the score, twice the weight to its own
// side (which it would then cut) less twice the weight it cuts now.  Each
// element's sum is its own, so the split among threads changes nothing.
template <class W>
static void initialGains(const sparseRowsOf<W> *rows, const int *part, W *gain) {
  const size_t *start = rows->start;
  const int *col = rows->col;
  const W *weight = rows->weight;
  tbb::parallel_for(tbb::blocked_range<int>(0, rows->n, 64),
                    [&](const tbb::blocked_range<int> &range) {
                      for (int k = range.begin(); k < range.end(); k++) {
                        W sum = 0;
                        for (size_t p = start[k]; p < start[k + 1]; p++) {
                          int j = col[p];
                          if (j == k) continue;
                          sum += part[j] == part[k] ? weight[p] : -weight[p];
                        }
                        gain[k] = 2 * sum;
                      }
                    });
}

// One pass from `part`, which it leaves holding the pass's best cut.  Moves
// until every element has moved, or `stallMoves` (when positive) moves in a
// row brought no new best.  `gain` and `moved` are n-entry scratch; the heap's
// arrays too.  Returns whether `part` was raised.
template <class W>
static bool priorityPass(int *part, const sparseRowsOf<W> *rows, int stallMoves, W *gain,
                         int *moved, gainHeap<W> *heap) {
  int n = rows->n;
  const size_t *start = rows->start;
  const int *col = rows->col;
  const W *weight = rows->weight;
  W running = sparseScoreInParallel(rows, part);
  W passBest = running;
  int bestMoves = 0;  // moves up to the best cut met
  initialGains(rows, part, gain);
  fillHeap(heap, gain, 0, n);

  int moves = 0;
  while (heap->size > 0 && (stallMoves <= 0 || moves - bestMoves < stallMoves)) {
    heapEntry<W> selected = popTop(heap);
    // Sides as they are before the move.  The selected element's own entry,
    // if any, changes its gain before the gain is taken.
    int side = part[selected.k];
    for (size_t p = start[selected.k]; p < start[selected.k + 1]; p++) {
      int j = col[p];
      W step = part[j] == side ? -4 * weight[p] : 4 * weight[p];
      int slot = heap->at[j];
      if (slot >= 0) {
        heap->entries[slot].gain += step;
        if (step > 0)
          siftUp(heap, slot);
        else
          siftDown(heap, slot);
      } else if (j == selected.k) {
        selected.gain += step;
      }
    }
    part[selected.k] = 1 - side;
    moved[moves++] = selected.k;
    running += selected.gain;
#ifdef TAVRIN_CHECK_EVERY_MOVE
    checkScore(running, rows, part);
#endif
    if (running > passBest) {
      passBest = running;
      bestMoves = moves;
    }
  }
#ifndef TAVRIN_CHECK_EVERY_MOVE
  checkScore(running, rows, part);
#endif
  // Back to the best cut: the moves after it are undone, latest first.
  for (int m = moves - 1; m >= bestMoves; m--) part[moved[m]] = 1 - part[moved[m]];
  return bestMoves > 0;
}

namespace {

// A refinement's scratch over n elements: gains, the moves of a pass, the heap.
template <class W>
struct refineScratch {
  W *gain;
  int *moved;
  gainHeap<W> heap;
  explicit refineScratch(size_t n) {
    gain = (W *)my_calloc(n, sizeof(W));
    moved = (int *)my_calloc(n, sizeof(int));
    heap.size = 0;
    heap.entries = (heapEntry<W> *)my_calloc(n, sizeof(heapEntry<W>));
    heap.at = (int *)my_calloc(n, sizeof(int));
  }
  ~refineScratch() {
    free(gain);
    free(moved);
    free(heap.entries);
    free(heap.at);
  }
  refineScratch(const refineScratch &) = delete;
  refineScratch &operator=(const refineScratch &) = delete;
};

}  // namespace

template <class W>
void refineCutByPriority(int *part, const sparseRowsOf<W> *rows, refineLimits limits) {
  refineScratch<W> scratch((size_t)rows->n);
  // Every pass that raises the cut raises its integer score, so this ends.
  for (int pass = 0; limits.maxPasses <= 0 || pass < limits.maxPasses; pass++)
    if (!priorityPass(part, rows, limits.stallMoves, scratch.gain, scratch.moved, &scratch.heap))
      break;
}

// ---- over ranks ----

void indexRankRows(const rowShape &shape, rankRows *share) {
  size_t n = (size_t)shape.n;
  share->columnStart.assign(n + 1, 0);
  size_t *first = share->columnStart.data();
  size_t lo = share->blocks[(size_t)rankIndex()], hi = share->blocks[(size_t)rankIndex() + 1];
  for (size_t p = shape.start[lo]; p < shape.start[hi]; p++) first[(size_t)shape.col[p] + 1]++;
  for (size_t k = 0; k < n; k++) first[k + 1] += first[k];
  share->columnRow.assign(first[n], 0);
  std::vector<size_t> at(first, first + n);
  for (size_t j = lo; j < hi; j++)
    for (size_t p = shape.start[j]; p < shape.start[j + 1]; p++)
      share->columnRow[at[(size_t)shape.col[p]]++] = (int)j;
}

namespace {

// A rank's next move: its heap's top, or none once its heap is empty.
template <class W>
struct proposal {
  W gain;
  int k;
  int present;
};

// The better of two proposals in the heap's own order; a total order, so the
// ranks' proposals combine to one move in any order.  The buffers may be
// unaligned.
template <class W>
void betterMove(const void *in, void *inout) {
  proposal<W> a, b;
  memcpy(&a, in, sizeof a);
  memcpy(&b, inout, sizeof b);
  bool takeA = a.present && (!b.present || a.gain > b.gain || (a.gain == b.gain && a.k < b.k));
  if (takeA) memcpy(inout, &a, sizeof a);
}

template <class W>
W scoreOnRanks(const sparseRowsOf<W> *rows, const int *part) {
  W score = sparseScoreInParallel(rows, part);  // the other ranks' rows are empty here
  ranksSum(&score, 1);
  return score;
}

// priorityPass over ranks: the same moves, the same kept cut.
template <class W>
bool priorityPassOnRanks(int *part, const sparseRowsOf<W> *rows, int stallMoves, W *gain,
                         int *moved, gainHeap<W> *heap, const rankRows *share) {
  int n = rows->n;
  int lo = (int)share->blocks[(size_t)rankIndex()],
      hi = (int)share->blocks[(size_t)rankIndex() + 1];
  const size_t *start = rows->start;
  const int *col = rows->col;
  const W *weight = rows->weight;
  const size_t *columnStart = share->columnStart.data();
  const int *columnRow = share->columnRow.data();
  W running = scoreOnRanks(rows, part);
  W passBest = running;
  int bestMoves = 0;
  initialGains(rows, part, gain);  // zero outside this rank's rows
  fillHeap(heap, gain, lo, hi);

  int moves = 0;
  while (moves < n && (stallMoves <= 0 || moves - bestMoves < stallMoves)) {
    proposal<W> selected;
    memset(&selected, 0, sizeof selected);
    if (heap->size > 0) selected = {heap->entries[0].gain, heap->entries[0].k, 1};
    ranksCombine(&selected, sizeof selected, betterMove<W>);
    int k = selected.k;
    if (k >= lo && k < hi) popTop(heap);
    int side = part[k];
    // k's neighbours among this rank's rows; the weight of (j, k) is found
    // in row j, whose columns rise.
    for (size_t t = columnStart[k]; t < columnStart[k + 1]; t++) {
      int j = columnRow[t];
      int slot = heap->at[j];
      if (slot < 0) continue;
      const int *at = std::lower_bound(col + start[j], col + start[j + 1], k);
      W w = weight[at - col];
      W step = part[j] == side ? -4 * w : 4 * w;
      heap->entries[slot].gain += step;
      if (step > 0)
        siftUp(heap, slot);
      else
        siftDown(heap, slot);
    }
    part[k] = 1 - side;
    moved[moves++] = k;
    running += selected.gain;
#ifdef TAVRIN_CHECK_EVERY_MOVE
    checkRunningScore(running, scoreOnRanks(rows, part));
#endif
    if (running > passBest) {
      passBest = running;
      bestMoves = moves;
    }
  }
#ifndef TAVRIN_CHECK_EVERY_MOVE
  checkRunningScore(running, scoreOnRanks(rows, part));
#endif
  for (int m = moves - 1; m >= bestMoves; m--) part[moved[m]] = 1 - part[moved[m]];
  return bestMoves > 0;
}

}  // namespace

template <class W>
void refineCutByPriorityOnRanks(int *part, const sparseRowsOf<W> *rows, refineLimits limits,
                                const rankRows *share) {
  size_t size = (size_t)rows->n;
  refineScratch<W> scratch(size);
  for (size_t k = 0; k < size; k++) scratch.heap.at[k] = -1;  // other ranks' elements never enter
  for (int pass = 0; limits.maxPasses <= 0 || pass < limits.maxPasses; pass++)
    if (!priorityPassOnRanks(part, rows, limits.stallMoves, scratch.gain, scratch.moved,
                             &scratch.heap, share))
      break;
}

template void refineCutByPriority(int *, const sparseRows *, refineLimits);
template void refineCutByPriority(int *, const sparseRowsOf<wideWeight> *, refineLimits);
template void refineCutByPriorityOnRanks(int *, const sparseRows *, refineLimits, const rankRows *);
template void refineCutByPriorityOnRanks(int *, const sparseRowsOf<wideWeight> *, refineLimits,
                                         const rankRows *);
