// The ratio search as a run calls it, with the sphere-embedding cut as its
// engine, in order or ahead on several threads.  It stands alone so that a
// test program can link its own search in its place and drive a whole run
// into the failure path.
#include "cut/sphere_cut.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_ahead.h"

int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q) {
  randomState *stream = processRandomState();
  if (searchThreads() > 1 && n >= kAheadLeast && stream != nullptr)
    return searchAhead<int, int64_t>(n, goodEdges, badEdges, Q, searchThreads(), stream,
                                     maxCutFrom<int64_t>);
  return paraSearchWith(n, goodEdges, badEdges, Q, cutGraph);
}
