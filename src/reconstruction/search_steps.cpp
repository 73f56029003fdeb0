// The steps of the ratio search.  Every float is formed exactly as the search
// in ratio_search.cpp forms it, so a chain of steps meets the same ratios.
#include "reconstruction/search_steps.h"

#include <cstdint>

#include "reconstruction/ratio_search.h"

searchLevelFacts levelFacts(int n, int64_t Q) {
  searchLevelFacts facts;
  facts.n = n;
  // 4 * Q in 64 bits wherever it fits there, otherwise 4 * (double)Q: the
  // same value, since scaling by four commutes with the rounding to double.
  if (Q > INT64_MAX / 4 || Q < INT64_MIN / 4)
    facts.growthBound = 4.0 * (double)Q;
  else
    facts.growthBound = (double)(4 * Q);
  return facts;
}

searchPoint startSearch() {
  searchPoint point;
  point.phase = kFirstPhase;
  point.step = 0;
  point.ratio = 2.0f;
  point.upper = point.lower = 0;
  point.position = 0;
  return point;
}

// The bisection's next midpoint, or the end of the search where the midpoint
// rounds onto a bound (possible from 2^24 on).
static void nextMidpoint(searchPoint *point) {
  point->ratio = (float)(((double)point->upper + (double)point->lower) / 2.0);
  if (point->ratio == point->upper || point->ratio == point->lower) point->phase = kSearchDone;
}

bool advanceSearch(searchPoint *point, const searchLevelFacts &facts, int smallerSide,
                   uint64_t draws) {
  point->position += draws;
  point->step++;
  if (smallerSide < 0) {
    point->phase = kSearchFailed;
    return false;
  }
  switch (point->phase) {
    case kFirstPhase:
      if (smallerSide >= 2) {
        point->phase = kGrowthPhase;
        point->step = 0;
        point->ratio = (float)((double)point->ratio * 2.0);
        return true;
      }
      if (point->step >= kFirstPhaseCuts) point->phase = kSearchFailed;
      return false;
    case kGrowthPhase:
      if (smallerSide == 1) {
        point->phase = kSearchFailed;
        return false;
      }
      if (smallerSide == 0 || (double)point->ratio > facts.growthBound) {
        point->phase = kBisection;
        point->step = 0;
        point->upper = point->ratio;
        point->lower = (float)((double)point->ratio / 2.0 - 0.5);
        nextMidpoint(point);
        return false;
      }
      point->ratio = (float)((double)point->ratio * 2.0);
      point->ratio = (float)((double)point->ratio * 2.0);
      return true;
    case kBisection: {
      if (smallerSide == 1) {
        point->phase = facts.n > 6 ? kSearchFailed : kSearchDone;
        return false;
      }
      bool kept = smallerSide != 0;
      if (kept)
        point->lower = point->ratio;
      else
        point->upper = point->ratio;
      if ((double)point->upper - (double)point->lower < 0.5)
        point->phase = kSearchDone;
      else
        nextMidpoint(point);
      return kept;
    }
    default:
      return false;
  }
}
