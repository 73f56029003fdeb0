// The search on int64_t counts as a run calls it, with the sphere-embedding
// cut over wideWeight as its engine.  It is apart from paraSearch's file so
// that a program linking its own paraSearch still finds this one in the
// library, and one linking its own paraSearchWide still finds paraSearch.
#include "cut/sphere_cut.h"
#include "reconstruction/ratio_search.h"

int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q) {
  return paraSearchWideWith(n, goodEdges, badEdges, Q, cutGraph);
}
