// The scores of a cut over a dense matrix and over its non-zero rows.
#include "cut/cut_scores.h"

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

template int64_t scoreNode(int, const int64_t *, const int *, int);
template wideWeight scoreNode(int, const wideWeight *, const int *, int);
template int64_t scorePart(int, const int64_t *, const int *);
template wideWeight scorePart(int, const wideWeight *, const int *);
template int64_t sparseScore(const sparseRows *, const int *);
template wideWeight sparseScore(const sparseRowsOf<wideWeight> *, const int *);
