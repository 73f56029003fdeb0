// The search on int64_t counts as a run calls it, with the sphere-embedding
// cut over wideWeight as its engine.  It is apart from paraSearch's file so
// that a program linking its own paraSearch still finds this one in the
// library, and one linking its own paraSearchWide still finds paraSearch.
#include "cut/sphere_cut.h"
#include "reconstruction/ratio_search.h"
#include "reconstruction/search_ahead.h"

int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q) {
  randomState *stream = processRandomState();
  if (searchThreads() > 1 && n >= kAheadLeast && stream != nullptr)
    return searchAhead<int64_t, wideWeight>(n, goodEdges, badEdges, Q, searchThreads(), stream,
                                            maxCutFrom<wideWeight>);
  return paraSearchWideWith(n, goodEdges, badEdges, Q, cutGraph);
}
