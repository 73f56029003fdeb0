// The search of a level on its count rows, in order or ahead.
#include "reconstruction/count_search.h"

#include <atomic>
#include <cstdint>

#include "cut/count_rows.h"
#include "cut/sphere_cut.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_ahead.h"
#include "reconstruction/search_steps.h"

// How the cuts of a search of `threads` cuts at once read their weights:
// listed once each where the machine's budget holds the lists of every cut,
// else formed where read.  One cut at a time always lists them, as its
// matrix held them.  The choice does not follow an address-space limit (the
// cuts in flight do), so a limit leaves a run's needs as they are.
template <class S, class W>
static countWeightsRead readFor(const countRowsOf<S> *rows, int threads) {
  if (threads <= 1) return kListedOnce;
  double listed = (double)cutCountsBytes(rows, sizeof(W), kListedOnce);
  return listed * threads <= (double)machineMemoryBudget() ? kListedOnce : kFormedWhereRead;
}

template <class S, class W>
static int *searchRows(const countRowsOf<S> *rows, int64_t Q, int threads, randomState *stream) {
  int n = rows->n;
  bool ahead = stream != nullptr && threads > 1 && n >= kAheadLeast;
  const countWeightsRead read = readFor<S, W>(rows, ahead ? threads : 1);
  if (stream == nullptr) {
    return searchRatiosWith(n, Q, [rows, read](float ratio, int *smallerSide) {
      return cutCounts(rows, truncatedRatio(ratio, (W *)nullptr), read, smallerSide);
    });
  }
  if (ahead) {
    ratioCut<W> cut = [rows, read](W ratio, int *smallerSide, randomCursor *cursor,
                                   const std::atomic<bool> *stop) {
      return cutCountsFrom(rows, ratio, read, smallerSide, cursor, stop);
    };
    return searchAheadWith(n, Q, threads, cutCountsBytes(rows, sizeof(W), read), stream, cut);
  }
  randomCursor cursor = {*stream, 0};
  int *part = searchRatiosWith(n, Q, [rows, read, &cursor](float ratio, int *smallerSide) {
    return cutCountsFrom(rows, truncatedRatio(ratio, (W *)nullptr), read, smallerSide, &cursor,
                         nullptr);
  });
  *stream = cursor.state;
  return part;
}

template <class C, class S, class W>
static int *searchAs(int n, const C *goodEdges, const C *badEdges, int64_t Q, int threads,
                     randomState *stream) {
  countRowsOf<S> rows;
  buildCountRows(n, goodEdges, badEdges, &rows);
  int *part = searchRows<S, W>(&rows, Q, threads, stream);
  freeCountRows(&rows);
  return part;
}

int *searchCounts(int n, const int *goodEdges, const int *badEdges, int64_t Q, int threads,
                  randomState *stream) {
  checkCounts(n, goodEdges, badEdges);
  return searchAs<int, int32_t, int64_t>(n, goodEdges, badEdges, Q, threads, stream);
}

int *searchCounts(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q, int threads,
                  randomState *stream) {
  checkCounts(n, goodEdges, badEdges);
  if (countsFit<int32_t>(n, goodEdges, badEdges))
    return searchAs<int64_t, int32_t, wideWeight>(n, goodEdges, badEdges, Q, threads, stream);
  if (countsFit<uint32_t>(n, goodEdges, badEdges))
    return searchAs<int64_t, uint32_t, wideWeight>(n, goodEdges, badEdges, Q, threads, stream);
  return searchAs<int64_t, int64_t, wideWeight>(n, goodEdges, badEdges, Q, threads, stream);
}
