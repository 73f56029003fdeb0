// The ratio search as a run calls it, with the sphere-embedding cut as its
// engine.  It stands alone so that a test program can link its own search in
// its place and drive a whole run into the failure path.
#include "cut/sphere_cut.h"
#include "reconstruction/ratio_search.h"

int *paraSearch(int n, const int *goodEdges, const int *badEdges, int64_t Q) {
  return paraSearchWith(n, goodEdges, badEdges, Q, cutGraph);
}
