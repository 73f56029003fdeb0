// The scores of a cut over a dense matrix and over its non-zero rows.
#include "cut/cut_scores.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

template <class W>
W scoreNode(int n, const W *adjMat, const int *part, int k) {
  const W *row = adjMat + (size_t)k * n;
  W score = 0;
  for (int i = 0; i < n; i++)
    if (part[i] != part[k]) score += row[i];
  return score;
}

template <class W>
W scorePart(int n, const W *adjMat, const int *part) {
  W score = 0;
  for (int k = 0; k < n; k++) score += scoreNode(n, adjMat, part, k);
  return score;
}

template <class W>
W sparseScore(const sparseRowsOf<W> *rows, const int *part) {
  W score = 0;
  for (int i = 0; i < rows->n; i++) {
    int side = part[i];
    size_t first = rows->symmetric ? rows->above[i] : rows->start[i];
    for (size_t p = first; p < rows->start[i + 1]; p++)
      score += rows->weight[p] & -(W)(part[rows->col[p]] != side);
  }
  // A pair on either side of the cut counts once from each end.
  return rows->symmetric ? 2 * score : score;
}

template <class W>
W sparseScoreInParallel(const sparseRowsOf<W> *rows, const int *part) {
  const size_t grain = 64;
  auto rowsScore = [rows, part](const tbb::blocked_range<size_t> &range, W score) {
    for (size_t i = range.begin(); i != range.end(); i++) {
      int side = part[i];
      size_t first = rows->symmetric ? rows->above[i] : rows->start[i];
      for (size_t p = first; p < rows->start[i + 1]; p++)
        score += rows->weight[p] & -(W)(part[rows->col[p]] != side);
    }
    return score;
  };
  size_t n = (size_t)rows->n;
  W score = n <= grain ? rowsScore(tbb::blocked_range<size_t>(0, n, grain), (W)0)
                       : tbb::parallel_reduce(tbb::blocked_range<size_t>(0, n, grain), (W)0,
                                              rowsScore, [](W a, W b) { return a + b; });
  return rows->symmetric ? 2 * score : score;
}

template int64_t scoreNode(int, const int64_t *, const int *, int);
template wideWeight scoreNode(int, const wideWeight *, const int *, int);
template int64_t scorePart(int, const int64_t *, const int *);
template wideWeight scorePart(int, const wideWeight *, const int *);
template int64_t sparseScore(const sparseRows *, const int *);
template wideWeight sparseScore(const sparseRowsOf<wideWeight> *, const int *);
template int64_t sparseScoreInParallel(const sparseRows *, const int *);
template wideWeight sparseScoreInParallel(const sparseRowsOf<wideWeight> *, const int *);
