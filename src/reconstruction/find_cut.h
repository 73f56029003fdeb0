// One level of the recursive reconstruction: from a list of elements and the
// quartets over them to a tree whose leaves are exactly those elements.
#ifndef TAVRIN_RECONSTRUCTION_FIND_CUT_H
#define TAVRIN_RECONSTRUCTION_FIND_CUT_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "io/run_log.h"
#include "records.h"

// ---- the weight types a level's search needs ----

// The ratio search keeps its weights, cut scores and gains within
// 256 (Q + 1)^2 on a level of Q quartets (ratio_search.h).  The largest Q for
// which that bound fits in an int64_t: a level of more quartets is searched
// with 128-bit weights, even when its counts fit in an int (a single quartet
// repeated INT_MAX times would wrap the 64-bit weights and scores).
constexpr int64_t kNarrowLevelQuartets = 189812530;

// The largest Q for which the bound fits in a wideWeight: the most quartets a
// level can be searched on at all.  A quartet file cannot come near it; gene
// trees can, and the gene-tree run refuses a set that resolves more.
constexpr int64_t kWideLevelQuartets = 815238614083298887;

static_assert(256 * (kNarrowLevelQuartets + 1) * (kNarrowLevelQuartets + 1) <= INT64_MAX &&
                  256 * (unsigned __int128)(kNarrowLevelQuartets + 2) *
                          (unsigned __int128)(kNarrowLevelQuartets + 2) >
                      (unsigned __int128)INT64_MAX,
              "kNarrowLevelQuartets is the largest Q with 256 (Q + 1)^2 in an int64_t");
static_assert(256 * (unsigned __int128)(kWideLevelQuartets + 1) *
                          (unsigned __int128)(kWideLevelQuartets + 1) <=
                      ((unsigned __int128)1 << 127) - 1 &&
                  256 * (unsigned __int128)(kWideLevelQuartets + 2) *
                          (unsigned __int128)(kWideLevelQuartets + 2) >
                      ((unsigned __int128)1 << 127) - 1,
              "kWideLevelQuartets is the largest Q with 256 (Q + 1)^2 in a wideWeight");

// ---- the run's progress ----

// How far the run's own tree has come, for its progress line: a few relaxed
// updates a level, never read by the reconstruction itself.  find_cut and the
// gene-tree run's levels keep it; a replicate's levels leave it alone.
struct treeProgress {
  // Leaves hung in stars and under the roots of deeper levels, less the two
  // outgroup leaves every join removes: every species once the tree is whole.
  std::atomic<long long> placed{0};
  // The elements of the level begun last; 0 before the first and once the
  // tree is whole.
  std::atomic<int> cutting{0};
};
extern treeProgress runTreeProgress;

// Zeroes runTreeProgress and starts the progress line (base/progress_line.h)
// of a run of `species` species, when standard error is a terminal:
// "<prefix>: P of S species placed, cutting a level of N, T s".
void startTreeProgress(const char *prefix, int species);

// Ends that line: its last text without the level, and a line end.
void stopTreeProgress();

// ---- one level ----

// Returns the root of a tree over the n elements of `elements`, each leaf once.
// Consumes both lists; every species a quartet names must be one of the
// elements.  `qrtCount` is the level's number of tokens, the sum of its
// records' counts, at most kWideLevelQuartets.  New nodes take their ids from
// *nodeCounter.  A level whose ratio search finds no usable cut appends a
// failure report to the run log and ends the process with exit code 8.  A
// level of more than kNarrowLevelQuartets tokens is counted in 64 bits and
// searched with 128-bit weights.
treeNode *find_cut(eleNode *elements, int n, qrtNode *quartets, int64_t qrtCount, int maxEle,
                   int *nodeCounter);

// The level's cut: fills the count matrices from the quartets (int counts, or
// 64-bit counts when `wide`), checks that their counts sum to `qrtCount`
// (exit code 7 otherwise) and runs the ratio search on them (64-bit weights,
// or 128-bit when `wide`).  Returns the cut, which the caller releases, or
// null when the search fails.  Borrows everything.  `wide` must be set for a
// level of more than kNarrowLevelQuartets tokens (an assertion), and find_cut
// sets it exactly for those; where both forms fit they give the same cut and
// draw the same numbers.
int *searchLevel(int n, const qrtNode *quartets, int64_t qrtCount, const int *localIndex,
                 bool wide);

// Relinks the level's elements into two side lists by `part` (indexed by
// local index), each in the level's order, and puts in front of each side
// list a new record (the only allocation) holding the element of the other
// side that comes last in the level's list: its outgroup representative.
// lastPlaced[s] is the species id of side s's last element.  Consumes
// `elements`; both sides must be non-empty.
void divideElements(eleNode *elements, const int *part, const int *localIndex, eleNode *sides[2],
                    int lastPlaced[2]);

// Splits the level's elements by `part` (indexed by local index), gives each
// side the element of the other side that comes last in the level's list as
// its outgroup representative, routes the quartets, solves side 0 completely
// and then side 1, and returns the join of the two side trees.  Consumes both
// lists and releases `part`.
treeNode *splitElements(eleNode *elements, qrtNode *quartets, int *part, const int *localIndex,
                        int maxEle, int *nodeCounter);

// Writes the failure report of a level to `log`: a time stamp and a line of
// dashes, the graph size and token count, then one line per token with the
// local indices of its species: a record's copies on consecutive lines, in the
// list's order, numbered from 0 on.  Borrows everything.
void writeFailureReport(FILE *log, int n, const qrtNode *quartets, int64_t qrtCount,
                        const int *localIndex);

#endif
