// The ratio search: a first phase at ratio 2, a growth phase by factors of
// four, and a bisection with single-precision bounds.
#include "reconstruction/ratio_search.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "base/alloc.h"
#include "cut/sphere_cut.h"
#include "reconstruction/quartet_graph.h"
#include "reconstruction/search_steps.h"

static int runSearchThreads = 1;

void setSearchThreads(int threads) { runSearchThreads = threads > 1 ? threads : 1; }

int searchThreads() { return runSearchThreads; }

template <class C, class W, class Engine>
static int *searchRatios(int n, const C *goodEdges, const C *badEdges, int64_t Q, Engine engine) {
  size_t size = n > 0 ? (size_t)n : 0;
  W *adjMat = (W *)my_calloc(size * size, sizeof(W));
  int *lastPart = nullptr;
  int smallerSide = 0;

  // Rebuilds the matrix at the ratio truncated toward zero and cuts it.  The
  // truncation is taken in the weight type, so ratios beyond the int range
  // stay exact.
  auto cutAt = [&](float ratio) {
    computeMat(n, goodEdges, badEdges, adjMat, truncatedRatio(ratio, adjMat));
    return engine(n, adjMat, &smallerSide);
  };
  auto keep = [&](int *part) {
    assert(__null != lastPart);
    free(lastPart);
    lastPart = part;
  };
  auto drop = [&](int *part) {
    assert(__null != part);
    free(part);
  };
  // A failed search releases the matrix and any cut it holds.
  auto fail = [&]() -> int * {
    if (lastPart != nullptr) free(lastPart);
    assert(__null != adjMat);
    free(adjMat);
    return nullptr;
  };

  // First phase: fresh cuts of the one matrix at ratio 2.
  float ratio = 2.0f;
  computeMat(n, goodEdges, badEdges, adjMat, truncatedRatio(ratio, adjMat));
  for (int tries = 0; tries < kFirstPhaseCuts && lastPart == nullptr; tries++) {
    int *part = engine(n, adjMat, &smallerSide);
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
    int *part = cutAt(ratio);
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
    int *part = cutAt(ratio);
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
  assert(__null != adjMat);
  free(adjMat);
  return lastPart;
}

int *paraSearchWith(int n, const int *goodEdges, const int *badEdges, int64_t Q, cutEngine engine) {
  return searchRatios<int, int64_t>(n, goodEdges, badEdges, Q, engine);
}

int *paraSearchWideWith(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q,
                        wideCutEngine engine) {
  return searchRatios<int64_t, wideWeight>(n, goodEdges, badEdges, Q, engine);
}

int *paraSearchWideFrom(int n, const int64_t *goodEdges, const int64_t *badEdges, int64_t Q,
                        randomState *stream) {
  randomCursor cursor = {*stream, 0};
  auto engine = [&cursor](int size, const wideWeight *adjMat, int *smallerSide) {
    return maxCutFrom<wideWeight>(size, adjMat, smallerSide, &cursor, nullptr);
  };
  int *part = searchRatios<int64_t, wideWeight>(n, goodEdges, badEdges, Q, engine);
  *stream = cursor.state;
  return part;
}
