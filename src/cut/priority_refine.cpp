// Fiduccia-Mattheyses passes with the unlocked elements in an indexed binary
// heap.  The heap's order (gain descending, index ascending) is a total order,
// so its top is exactly the element refinePass's scan picks: the largest gain,
// the lowest index among equal gains.  Gains, the running score and the sides
// are updated by the same operations in the same order as there, so every
// pass makes the same moves and meets the same scores; the best cut is the
// shortest prefix of the moves reaching the pass's highest score, as there,
// where only a strictly higher score replaces the kept cut.  Scores are on the
// doubled scale of scorePart.
#include "cut/priority_refine.h"

#include <cstdlib>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "cut/cut_scores.h"
#include "general/alloc.h"
#include "general/exit_codes.h"
#include "general/fatal.h"

namespace {

// The unlocked elements of a pass, best first.
template <class W>
struct gainHeap {
  int size;       // elements still in the heap
  int *order;     // order[0..size-1]: the heap, order[0] the next to move
  int *at;        // at[k]: k's place in order, -1 once k has moved
  const W *gain;  // borrowed: the pass's gains
};

}  // namespace

// Whether element a moves before element b.
template <class W>
static bool ahead(const gainHeap<W> *heap, int a, int b) {
  W ga = heap->gain[a], gb = heap->gain[b];
  return ga > gb || (ga == gb && a < b);
}

static void place(int *order, int *at, int k, int slot) {
  order[slot] = k;
  at[k] = slot;
}

// Moves the element at `slot` towards the top while it is ahead of its
// parent; returns its new place.
template <class W>
static int siftUp(gainHeap<W> *heap, int slot) {
  int k = heap->order[slot];
  while (slot > 0) {
    int parent = (slot - 1) / 2;
    if (!ahead(heap, k, heap->order[parent])) break;
    place(heap->order, heap->at, heap->order[parent], slot);
    slot = parent;
  }
  place(heap->order, heap->at, k, slot);
  return slot;
}

// Moves the element at `slot` down while a child is ahead of it.
template <class W>
static void siftDown(gainHeap<W> *heap, int slot) {
  int k = heap->order[slot];
  for (;;) {
    int child = 2 * slot + 1;
    if (child >= heap->size) break;
    if (child + 1 < heap->size && ahead(heap, heap->order[child + 1], heap->order[child]))
      child++;
    if (!ahead(heap, heap->order[child], k)) break;
    place(heap->order, heap->at, heap->order[child], slot);
    slot = child;
  }
  place(heap->order, heap->at, k, slot);
}

// Puts every element 0..n-1 in the heap, in O(n).
template <class W>
static void fillHeap(gainHeap<W> *heap, int n) {
  heap->size = n;
  for (int k = 0; k < n; k++) place(heap->order, heap->at, k, k);
  for (int slot = n / 2 - 1; slot >= 0; slot--) siftDown(heap, slot);
}

// Takes the top element out of the heap and returns it.
template <class W>
static int popTop(gainHeap<W> *heap) {
  int top = heap->order[0];
  heap->at[top] = -1;
  heap->size--;
  if (heap->size > 0) {
    place(heap->order, heap->at, heap->order[heap->size], 0);
    siftDown(heap, 0);
  }
  return top;
}

// Restores the heap after the gain of k (in the heap) changed.
template <class W>
static void reposition(gainHeap<W> *heap, int k) {
  int slot = heap->at[k];
  if (siftUp(heap, slot) == slot) siftDown(heap, slot);
}

// The running score must equal a fresh score of the working cut.  An int64_t
// score is written through wideWeight, in the same decimal.
template <class W>
static void checkScore(W running, const sparseRowsOf<W> *rows, const int *part) {
  W fresh = sparseScore(rows, part);
  char runningText[kWeightText], freshText[kWeightText];
  if (fresh != running)
    fatal(EXIT_LEVEL_CHECK, "ERROR ERROR ERROR: found different scores %s and %s\n",
          weightText(running, runningText), weightText(fresh, freshText));
}

// gain[k]: what k's move alone adds to the score, twice the weight to its own
// side (which it would then cut) less twice the weight it cuts now.  Each
// element's sum is its own, so the split among threads changes nothing.
template <class W>
static void initialGains(const sparseRowsOf<W> *rows, const int *part, W *gain) {
  const size_t *start = rows->start;
  const int *col = rows->col;
  const W *weight = rows->weight;
  tbb::parallel_for(tbb::blocked_range<int>(0, rows->n, 256),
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
  W running = sparseScore(rows, part);
  W passBest = running;
  int bestMoves = 0;  // moves up to the best cut met
  initialGains(rows, part, gain);
  fillHeap(heap, n);

  int moves = 0;
  while (heap->size > 0 && (stallMoves <= 0 || moves - bestMoves < stallMoves)) {
    int selected = popTop(heap);
    // Sides as they are before the move; moved elements are updated too, as
    // the selected one's own entry is before its gain is taken.
    int side = part[selected];
    for (size_t p = start[selected]; p < start[selected + 1]; p++) {
      int j = col[p];
      if (part[j] == side)
        gain[j] -= 4 * weight[p];
      else
        gain[j] += 4 * weight[p];
      if (heap->at[j] >= 0) reposition(heap, j);
    }
    part[selected] = 1 - side;
    moved[moves++] = selected;
    running += gain[selected];
    gain[selected] = -gain[selected];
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

template <class W>
void refineCutByPriority(int *part, const sparseRowsOf<W> *rows, refineLimits limits) {
  size_t size = (size_t)rows->n;
  W *gain = (W *)my_calloc(size, sizeof(W));
  int *moved = (int *)my_calloc(size, sizeof(int));
  gainHeap<W> heap;
  heap.size = 0;
  heap.order = (int *)my_calloc(size, sizeof(int));
  heap.at = (int *)my_calloc(size, sizeof(int));
  heap.gain = gain;
  // Every pass that raises the cut raises its integer score, so this ends.
  for (int pass = 0; limits.maxPasses <= 0 || pass < limits.maxPasses; pass++)
    if (!priorityPass(part, rows, limits.stallMoves, gain, moved, &heap)) break;
  free(gain);
  free(moved);
  free(heap.order);
  free(heap.at);
}

template void refineCutByPriority(int *, const sparseRows *, refineLimits);
template void refineCutByPriority(int *, const sparseRowsOf<wideWeight> *, refineLimits);
