// Linked beside tavrin's own main into tavrin-dense-search: a level's ratio
// search that builds the weighted n x n matrix at each ratio and cuts it with
// cutGraph, in order on the calling thread.  It is the straightforward form
// of the search on count rows that the run uses, so its trees, standard output
// and draws must be the run's at every thread count; large_levels.sh checks
// that on levels of thousands of species.
#include "cut/sphere_cut.h"
#include "reconstruction/ratio_search.h"

int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q) {
  return paraSearchWith(n, goodEdges, badEdges, Q, cutGraph);
}

// Its counterpart on int64_t counts, over matrices of wideWeight.
int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q) {
  return paraSearchWideWith(n, goodEdges, badEdges, Q, cutGraph);
}
