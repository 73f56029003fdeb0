// The ratio search of one level written as a chain of steps: a point says
// which cut comes next (its ratio and its place in the level's random stream)
// and advanceSearch moves it on by that cut's outcome.  Run with the cuts in
// order it is the search of ratio_search.h, step for step; the search that
// runs cuts ahead of their turn (search_ahead) walks the same points to guess
// where the chain goes.
#ifndef TAVRIN_RECONSTRUCTION_SEARCH_STEPS_H
#define TAVRIN_RECONSTRUCTION_SEARCH_STEPS_H

#include <cstdint>

#include "cut/weights.h"

// Where a search stands.
enum searchPhase {
  kFirstPhase,   // fresh cuts at ratio 2 until one is usable
  kGrowthPhase,  // ratios 4, 16, 64, ... while the cut stays usable
  kBisection,    // halving the interval below the ratio where growth ended
  kSearchDone,   // ended with the last kept cut as its result
  kSearchFailed  // ended without a result
};

// A search between two cuts.  While the phase is one of the first three the
// next cut is at `ratio`, starting `position` draws into the level's stream.
struct searchPoint {
  searchPhase phase;
  int step;           // cuts made in this phase so far
  float ratio;        // of the next cut
  float upper;        // bisection: the lowest ratio known to collapse
  float lower;        // bisection: the highest ratio known to stay usable
  uint64_t position;  // draws made by the level's earlier cuts
};

// What a level's search needs beyond the point: its size and 4 * Q as the
// growth phase compares it.
struct searchLevelFacts {
  int n;
  double growthBound;
};

// The facts of a level of n elements and Q quartets.
searchLevelFacts levelFacts(int n, int64_t Q);

// The point before the level's first cut: ratio 2, position 0.
searchPoint startSearch();

// True once the search has ended, with or without a result.
inline bool searchEnded(const searchPoint &point) {
  return point.phase == kSearchDone || point.phase == kSearchFailed;
}

// Moves `point` (not ended) past its cut, which left `smallerSide` elements
// on its smaller side (-1 for an engine that gave no cut at all) after
// `draws` draws.  Returns true when the cut becomes the search's kept cut,
// the result unless a later cut replaces it.
bool advanceSearch(searchPoint *point, const searchLevelFacts &facts, int smallerSide,
                   uint64_t draws);

// The ratio a matrix is built at: the float truncated toward zero, as an
// int64_t (a float from 2^63 on, which only a Q beyond the int range reaches,
// is taken as INT64_MAX) or as a wideWeight (every float the search forms is
// below 2^127, where it is exact).
inline int64_t truncatedRatio(float ratio, int64_t *) {
  return (double)ratio < 9223372036854775808.0 ? (int64_t)ratio : INT64_MAX;
}
inline wideWeight truncatedRatio(float ratio, wideWeight *) { return (wideWeight)ratio; }

#endif
