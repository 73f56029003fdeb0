// The scores of a cut over a dense matrix and over its non-zero rows.
#include "cut/cut_scores.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

template <class W>
W scoreNode(int n, const W *adjMat, const int *part, int k) {
  // k is widened before the multiplication, since k * n can exceed an int for a large matrix.
  const W *row = adjMat + (size_t)k * n;
  W score = 0;
  for (int i = 0; i < n; i++)
    if (part[i] != part[k]) score += row[i];
  return score;
}

// Reads the full matrix, n * n entries, and so meets a separated pair at (k, i) and again at (i,
// k).
template <class W>
W scorePart(int n, const W *adjMat, const int *part) {
  W score = 0;
  for (int k = 0; k < n; k++) score += scoreNode(n, adjMat, part, k);
  return score;
}

// The weight rows begin..end-1 cut (above the diagonal only when the rows
// are symmetric), added to `score`.
template <class Weights, class W = typename Weights::type>
static W scoreOfRows(const rowShape &shape, Weights weights, const int *part, size_t begin,
                     size_t end, W score) {
  for (size_t i = begin; i < end; i++) {
    int side = part[i];
    // Symmetric rows list a pair under both of its elements, so starting above the diagonal meets
    // it once; other rows must be read whole.
    size_t first = shape.symmetric ? shape.above[i] : shape.start[i];
    // The comparison gives 0 or 1, and negating it gives a mask of no bits or all bits. The weight
    // is thus added whole or as 0 without a branch on the side, and a diagonal entry adds nothing,
    // being on its own side.
    for (size_t p = first; p < shape.start[i + 1]; p++)
      score += weights(p) & -(W)(part[shape.col[p]] != side);
  }
  return score;
}

template <class Weights>
typename Weights::type scoreOfShape(const rowShape &shape, Weights weights, const int *part) {
  typedef typename Weights::type W;
  // For two elements on different sides joined by weight 5, symmetric rows sum to 5 and are
  // doubled to 10; rows read whole meet 5 twice and reach 10 by themselves.
  W score = scoreOfRows(shape, weights, part, 0, (size_t)shape.n, (W)0);
  // A pair on either side of the cut counts once from each end.
  return shape.symmetric ? 2 * score : score;
}

template <class W>
W sparseScore(const sparseRowsOf<W> *rows, const int *part) {
  return scoreOfShape(shapeOf(rows), weightsOf(rows), part);
}

template <class W>
W sparseScoreInParallel(const sparseRowsOf<W> *rows, const int *part) {
  // Up to 64 rows are summed directly on the calling thread, without starting a parallel
  // reduction.
  const size_t grain = 64;
  size_t n = (size_t)rows->n;
  const rowShape shape = shapeOf(rows);
  const listWeights<W> weights = weightsOf(rows);
  W score = n <= grain
                ? scoreOfRows(shape, weights, part, 0, n, (W)0)
                : tbb::parallel_reduce(
                      tbb::blocked_range<size_t>(0, n, grain), (W)0,
                      [&](const tbb::blocked_range<size_t> &range, W from) {
                        // The sum continues from `from`, because oneTBB may give one body several
                        // ranges in turn and starting again at 0 would lose the earlier ones.
                        // Integer addition gives the same total however the ranges are split.
                        return scoreOfRows(shape, weights, part, range.begin(), range.end(), from);
                      },
                      [](W a, W b) { return a + b; });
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
// One line for each kind of weights in use; countWeights for a new pair of count and weight types
// must be added here to link.
template int64_t scoreOfShape(const rowShape &, listWeights<int64_t>, const int *);
template wideWeight scoreOfShape(const rowShape &, listWeights<wideWeight>, const int *);
template int64_t scoreOfShape(const rowShape &, countWeights<int32_t, int64_t>, const int *);
template wideWeight scoreOfShape(const rowShape &, countWeights<int32_t, wideWeight>, const int *);
template wideWeight scoreOfShape(const rowShape &, countWeights<int64_t, wideWeight>, const int *);
template wideWeight scoreOfShape(const rowShape &, countWeights<uint32_t, wideWeight>, const int *);
