// The ratio search as a run calls it, on the level's count rows, in order or
// ahead on several threads.  It stands alone so that a test program can link
// its own search in its place and drive a whole run into the failure path.
#include "reconstruction/count_search.h"
#include "reconstruction/ratio_search.h"

int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q) {
  return searchCounts(n, goodEdges, badEdges, Q, searchThreads(), processRandomState());
}
