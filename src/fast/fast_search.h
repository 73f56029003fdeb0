// The fast mode's search over the weight ratio of one level, on the level's
// sparse graph: the phases of the default search (fresh cuts at ratio 2, growth
// by factors of four, bisection below where growth ended) with the fast cut,
// a bisection that may stop at a share of the ratio, and a cut that leaves
// one element alone taken as the ratio being too high rather than as a failed
// level.
#ifndef TAVRIN_FAST_FAST_SEARCH_H
#define TAVRIN_FAST_FAST_SEARCH_H

#include <cstdint>

#include "base/level_random.h"
#include "fast/fast_cut.h"
#include "fast/level_graph.h"

struct fastSearchSettings {
  fastCutSettings cut;
  // The bisection stops once its bounds are less than
  // max(0.5, bisectShare * upper) apart; 0 keeps the default run's 0.5.
  double bisectShare = 0.4;
};

// What a level's search did.
struct fastSearchStats {
  int cuts = 0;
  fastCutStats cut;
};

// Searches the level of `graph` (borrowed) and Q tokens with draws from
// *random.  Allocates and returns the cut kept last (n sides of 0 or 1, at least
// two elements on each side), or null when none of the first phase's 100 cuts
// at ratio 2 is usable.  C and W are int32_t and int64_t for a level of at most
// kNarrowLevelQuartets tokens, int64_t and wideWeight otherwise.  `stats` may
// be null.  Over ranks, `graph` holds this rank's rows of `share` and every
// rank gets the cut one process gets (fastMaxCut).
template <class C, class W>
int *fastSearchLevel(const levelGraph<C> *graph, int64_t Q, levelRandom *random,
                     const fastSearchSettings &settings, fastSearchStats *stats,
                     const rankRows *share = nullptr);

#endif
