// The ratio search: a first phase at ratio 2, a growth phase by factors of
// four, and a bisection with single-precision bounds.
#include "reconstruction/ratio_search.h"

#include <cassert>
#include <cstdlib>

#include "general/alloc.h"
#include "reconstruction/quartet_graph.h"

namespace {

// The matrix of one search and the cut it keeps; both are released by
// whichever way the search ends.
struct searchState {
  int n;
  const int *goodEdges;
  const int *badEdges;
  int64_t *adjMat;
  cutEngine engine;
  int *lastPart;
};

// Rebuilds the matrix at the ratio truncated toward zero and cuts it.  The
// truncation is taken in 64 bits: ratios beyond the int range stay exact.
int *cutAtRatio(searchState *s, float ratio, int *smallerSide) {
  computeMat(s->n, s->goodEdges, s->badEdges, s->adjMat, (int64_t)ratio);
  return s->engine(s->n, s->adjMat, smallerSide);
}

void keep(searchState *s, int *part) {
  if (s->lastPart != nullptr) free(s->lastPart);
  s->lastPart = part;
}

// Ends the search: releases the matrix and hands the kept cut up, or releases
// it too and hands up null when the search failed.
int *finish(searchState *s, bool failed) {
  assert(__null != s->adjMat);
  free(s->adjMat);
  if (!failed) return s->lastPart;
  if (s->lastPart != nullptr) free(s->lastPart);
  return nullptr;
}

}  // namespace

int *paraSearchWith(int n, const int *goodEdges, const int *badEdges, int Q, cutEngine engine) {
  size_t size = n > 0 ? (size_t)n : 0;
  searchState s = {n, goodEdges, badEdges, nullptr, engine, nullptr};
  s.adjMat = (int64_t *)my_calloc(size * size > 0 ? size * size : 1, sizeof(int64_t));
  int smallerSide = 0;

  // First phase: fresh cuts of the one matrix at ratio 2.
  float ratio = 2.0f;
  computeMat(n, goodEdges, badEdges, s.adjMat, (int64_t)ratio);
  for (int tries = 0; tries < kFirstPhaseCuts && s.lastPart == nullptr; tries++) {
    int *part = engine(n, s.adjMat, &smallerSide);
    if (part == nullptr) return finish(&s, true);
    if (smallerSide >= 2) {
      s.lastPart = part;
    } else {
      assert(__null != part);
      free(part);
    }
  }
  if (s.lastPart == nullptr) return finish(&s, true);

  // Growth phase: 4, 16, 64, ... until the cut collapses or the ratio passes
  // 4 * Q.  The bound is formed in 64 bits and compared exactly.
  const int64_t bound = 4 * (int64_t)Q;
  for (;;) {
    ratio = (float)((double)ratio * 2.0);
    int *part = cutAtRatio(&s, ratio, &smallerSide);
    if (part == nullptr) return finish(&s, true);
    if (smallerSide == 1) {
      free(part);
      return finish(&s, true);
    }
    if (smallerSide == 0 || (double)ratio > (double)bound) {
      assert(__null != part);
      free(part);
      break;
    }
    keep(&s, part);
    ratio = (float)((double)ratio * 2.0);
  }

  // Bisection between about half the last ratio and the last ratio.
  float upper = ratio;
  float lower = (float)((double)ratio / 2.0 - 0.5);
  for (;;) {
    ratio = (float)(((double)upper + (double)lower) / 2.0);
    // From 2^24 on the midpoint can round onto a bound while the bounds are
    // still half a unit or more apart; the search could not narrow further.
    if (ratio == upper || ratio == lower) break;
    int *part = cutAtRatio(&s, ratio, &smallerSide);
    if (part == nullptr) return finish(&s, true);
    if (smallerSide == 1) {
      free(part);
      if (n > 6) return finish(&s, true);
      break;
    }
    if (smallerSide == 0) {
      upper = ratio;
      assert(__null != part);
      free(part);
    } else {
      lower = ratio;
      keep(&s, part);
    }
    if ((double)upper - (double)lower < 0.5) break;
  }
  assert(__null != s.lastPart);
  return finish(&s, false);
}
