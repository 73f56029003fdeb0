// A ratio search that fails on every level of four elements or fewer and
// searches as a run does on larger levels.  Linked into a copy of the tavrin
// program in place of the usual search, it takes a whole run into the path of
// a failed cut, which no small input reaches with the real engine.
#include "cut/sphere_cut.h"
#include "reconstruction/ratio_search.h"

int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q) {
  if (n <= 4) return nullptr;
  return paraSearchWith(n, goodEdges, badEdges, Q, cutGraph);
}

// Its counterpart on int64_t counts, which fails and searches alike.
int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q) {
  if (n <= 4) return nullptr;
  return paraSearchWideWith(n, goodEdges, badEdges, Q, cutGraph);
}
