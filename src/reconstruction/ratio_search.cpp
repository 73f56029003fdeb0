// The ratio search: a first phase at ratio 2, a growth phase by factors of
// four, and a bisection with single-precision bounds.
#include "reconstruction/ratio_search.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "base/alloc.h"
#include "cut/sphere_cut.h"
#include "reconstruction/count_search.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/search_steps.h"

static int runSearchThreads = 1;

void setSearchThreads(int threads) { runSearchThreads = threads > 1 ? threads : 1; }

int searchThreads() { return runSearchThreads; }

int *searchRatiosWith(int n, int64_t Q, const ratioCutAt &cutAt) {
  int *lastPart = nullptr;
  int smallerSide = 0;
  auto keep = [&](int *part) {
    assert(__null != lastPart);
    free(lastPart);
    lastPart = part;
  };
  auto drop = [&](int *part) {
    assert(__null != part);
    free(part);
  };
  // A failed search releases any cut it holds.
  auto fail = [&]() -> int * {
    if (lastPart != nullptr) free(lastPart);
    return nullptr;
  };

  // First phase: fresh cuts of the one matrix at ratio 2.
  float ratio = 2.0f;
  for (int tries = 0; tries < kFirstPhaseCuts && lastPart == nullptr; tries++) {
    int *part = cutAt(ratio, &smallerSide);
    if (part == nullptr) return fail();
    if (smallerSide >= 2)
      lastPart = part;
    else
      drop(part);
  }
  if (lastPart == nullptr) return fail();

  // Growth phase: 4, 16, 64, ... until the cut collapses or the ratio passes
  // 4 * Q.  The bound is compared in double, without wrapping for any Q.
  const double bound = levelFacts(n, Q).growthBound;
  for (;;) {
    ratio = (float)((double)ratio * 2.0);
    int *part = cutAt(ratio, &smallerSide);
    if (part == nullptr) return fail();
    if (smallerSide == 1) {
      drop(part);
      return fail();
    }
    if (smallerSide == 0 || (double)ratio > bound) {
      drop(part);
      break;
    }
    keep(part);
    ratio = (float)((double)ratio * 2.0);
  }

  // Bisection between about half the last ratio and the last ratio.
  float upper = ratio;
  float lower = (float)((double)ratio / 2.0 - 0.5);
  for (;;) {
    ratio = (float)(((double)upper + (double)lower) / 2.0);
    // From 2^24 on the midpoint can round onto a bound while the bounds are
    // still half a unit or more apart: the search cannot narrow further.
    if (ratio == upper || ratio == lower) break;
    int *part = cutAt(ratio, &smallerSide);
    if (part == nullptr) return fail();
    if (smallerSide == 1) {
      drop(part);
      if (n > 6) return fail();
      break;
    }
    if (smallerSide == 0) {
      upper = ratio;
      drop(part);
    } else {
      lower = ratio;
      keep(part);
    }
    if ((double)upper - (double)lower < 0.5) break;
  }
  return lastPart;
}

// The search with a matrix built for each ratio and cut by `engine`.  The
// matrix is built again only where the truncated ratio changes: building it
// at the same ratio gives the same matrix.  The first build, before any cut,
// is where an asymmetric count is reported.
template <class C, class W, class Engine>
static int *searchMatrices(int n, const C *goodEdges, const C *badEdges, int64_t Q, Engine engine) {
  size_t size = n > 0 ? (size_t)n : 0;
  W *adjMat = (W *)my_calloc(size * size, sizeof(W));
  bool built = false;
  W builtRatio = 0;
  auto cutAt = [&](float ratio, int *smallerSide) {
    W truncated = truncatedRatio(ratio, adjMat);
    if (!built || truncated != builtRatio) {
      computeMat(n, goodEdges, badEdges, adjMat, truncated);
      built = true;
      builtRatio = truncated;
    }
    return engine(n, adjMat, smallerSide);
  };
  int *part = searchRatiosWith(n, Q, cutAt);
  assert(__null != adjMat);
  free(adjMat);
  return part;
}

int *paraSearchWith(int n, const int *goodEdges, const int *badEdges, int64_t Q, cutEngine engine) {
  return searchMatrices<int, int64_t>(n, goodEdges, badEdges, Q, engine);
}

int *paraSearchWideWith(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q,
                        wideCutEngine engine) {
  return searchMatrices<int64_t, wideWeight>(n, goodEdges, badEdges, Q, engine);
}

int *paraSearchWideFrom(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q,
                        randomState *stream) {
  return searchCounts(n, goodEdges, badEdges, Q, 1, stream);
}
