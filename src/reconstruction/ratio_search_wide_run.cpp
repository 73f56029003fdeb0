// The search on int64_t counts as a run calls it, on the level's count rows.
// It is apart from paraSearch's file so that a program linking its own
// paraSearch still finds this one in the library, and one linking its own
// paraSearchWide still finds paraSearch.
#include "reconstruction/count_search.h"
#include "reconstruction/ratio_search.h"

int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q) {
  return searchCounts(n, goodEdges, badEdges, Q, searchThreads(), processRandomState());
}
