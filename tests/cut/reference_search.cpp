// The ratio search with the straightforward cut as its engine.  Linked into
// the tavrin program in place of the usual search, it gives a program whose
// every cut costs what the plain forms cost: dense sweeps that store and reload
// each component, a fresh full score after every refinement move, and dense
// score loops.  Its trees, output and draws must be the engine's.
#include "cut/reference_cut.h"
#include "reconstruction/ratio_search.h"

int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q) {
  return paraSearchWith(n, goodEdges, badEdges, Q, referenceMaxCutHack);
}

// The search on int64_t counts with the straightforward cut over wideWeight.
int *paraSearchWide(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q) {
  return paraSearchWideWith(n, goodEdges, badEdges, Q, referenceMaxCutHack);
}
