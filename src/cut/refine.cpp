// Fiduccia-Mattheyses passes over the non-zero rows of the matrix.  Scores are
// on the doubled scale of scorePart.
#include "cut/refine.h"

#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"
#include "cut/cut_scores.h"

template <class W>
void checkRunningScore(W running, W fresh) {
  char runningText[kWeightText], freshText[kWeightText];
  if (fresh != running)
    fatal(EXIT_LEVEL_CHECK, "ERROR ERROR ERROR: found different scores %s and %s\n",
          weightText(running, runningText), weightText(fresh, freshText));
}

// The running score must equal a fresh score of the working cut.
template <class Weights, class W>
static void checkScore(W running, const rowShape &shape, Weights weights, const int *work) {
  checkRunningScore(running, scoreOfShape(shape, weights, work));
}

template <class Weights, class W>
bool refineShapePass(int *part, const rowShape &shape, Weights weights, int *work, int *lock,
                     W *gain, W *endScore) {
  int n = shape.n;
  const size_t *start = shape.start;
  const int *col = shape.col;
  size_t bytes = (size_t)n * sizeof(int);
  if (n > 0) {
    memcpy(work, part, bytes);
    memset(lock, 0, bytes);
  }
  W running = scoreOfShape(shape, weights, work);
  W passBest = running;
  bool improved = false;

  // gain[k]: what k's move alone adds to the score, twice the weight to its
  // own side (which it would then cut) less twice the weight it cuts now.
  for (int k = 0; k < n; k++) {
    W sum = 0;
    for (size_t p = start[k]; p < start[k + 1]; p++) {
      int j = col[p];
      if (j == k) continue;
      W w = weights(p);
      sum += work[j] == work[k] ? w : -w;
    }
    gain[k] = 2 * sum;
  }

  for (int move = 0; move < n; move++) {
    // The unlocked element of largest gain; ties go to the lowest index.
    int selected = -1;
    for (int j = 0; j < n; j++)
      if (!lock[j] && (selected < 0 || gain[j] > gain[selected])) selected = j;

    // Sides as they are before the move; locked elements are updated too.
    int side = work[selected];
    for (size_t p = start[selected]; p < start[selected + 1]; p++) {
      int j = col[p];
      W w = weights(p);
      if (work[j] == side)
        gain[j] -= 4 * w;
      else
        gain[j] += 4 * w;
    }
    work[selected] = 1 - side;
    lock[selected] = 1;
    running += gain[selected];
    gain[selected] = -gain[selected];
#ifdef TAVRIN_CHECK_EVERY_MOVE
    checkScore(running, shape, weights, work);
#endif
    if (running > passBest) {
      passBest = running;
      memcpy(part, work, bytes);
      improved = true;
    }
  }
#ifndef TAVRIN_CHECK_EVERY_MOVE
  checkScore(running, shape, weights, work);
#endif
  *endScore = running;
  return improved;
}

template <class W>
bool refinePass(int *part, const sparseRowsOf<W> *rows, int *work, int *lock, W *gain,
                W *endScore) {
  return refineShapePass(part, shapeOf(rows), weightsOf(rows), work, lock, gain, endScore);
}

template <class Weights>
void refineShape(int *part, const rowShape &shape, Weights weights) {
  typedef typename Weights::type W;
  size_t size = (size_t)shape.n;
  int *work = (int *)my_calloc(size, sizeof(int));
  int *lock = (int *)my_calloc(size, sizeof(int));
  W *gain = (W *)my_calloc(size, sizeof(W));
  W endScore;
  // Every pass that raises the cut raises its integer score, so this ends.
  while (refineShapePass(part, shape, weights, work, lock, gain, &endScore)) {
  }
  free(work);
  free(lock);
  free(gain);
}

template <class W>
void refineCut(int *part, const sparseRowsOf<W> *rows) {
  refineShape(part, shapeOf(rows), weightsOf(rows));
}

template <class W>
void FiducciaMattheyses(int *part, const W *adjMat, int n) {
  sparseRowsOf<W> rows;
  buildSparseRows(n, adjMat, &rows);
  refineCut(part, &rows);
  freeSparseRows(&rows);
}

template <class W>
W computeDelta(int n, const W *adjMat, int *part, int k) {
  W before = scoreNode(n, adjMat, part, k);
  part[k] = 1 - part[k];
  W after = scoreNode(n, adjMat, part, k);
  part[k] = 1 - part[k];
  return 2 * (after - before);
}

template bool refinePass(int *, const sparseRows *, int *, int *, int64_t *, int64_t *);
template bool refinePass(int *, const sparseRowsOf<wideWeight> *, int *, int *, wideWeight *,
                         wideWeight *);
template void checkRunningScore(int64_t, int64_t);
template void checkRunningScore(wideWeight, wideWeight);
template void refineCut(int *, const sparseRows *);
template void refineCut(int *, const sparseRowsOf<wideWeight> *);
template void FiducciaMattheyses(int *, const int64_t *, int);
template void FiducciaMattheyses(int *, const wideWeight *, int);
template int64_t computeDelta(int, const int64_t *, int *, int);
template wideWeight computeDelta(int, const wideWeight *, int *, int);
template void refineShape(int *, const rowShape &, countWeights<int32_t, int64_t>);
template void refineShape(int *, const rowShape &, countWeights<int32_t, wideWeight>);
template void refineShape(int *, const rowShape &, countWeights<int64_t, wideWeight>);
template void refineShape(int *, const rowShape &, countWeights<uint32_t, wideWeight>);
