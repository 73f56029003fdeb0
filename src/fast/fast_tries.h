// Best of many in the fast mode (`tries=`): the fast search run from several
// seeds on one reading of the quartet file, each tree scored by the quartets
// it satisfies, as tavrin-score counts them, and the best one kept.  Tries run
// one after another, each on all the run's threads, so no more than two trees
// and one try's graphs are held at once.
#ifndef TAVRIN_FAST_FAST_TRIES_H
#define TAVRIN_FAST_FAST_TRIES_H

#include <cstdint>
#include <string>
#include <vector>

#include "fast/fast_run.h"
#include "records.h"

// The most tries one run takes.
constexpr int kMostFastTries = 10000;

// ---- scoring a tree ----

// The quartet tokens of `quartets` (the reader's list, borrowed; each record
// counts its `count` tokens) that the tree under `root` (borrowed) satisfies:
// those a,b|c,d where the tree pairs a with b, judged by the quartet judge of
// tavrin-score.  Every species of a quartet must be a leaf of the tree and
// the four must differ, as in every tree the fast run returns.  The records
// are judged on `threads` threads (1 or more) in blocks; the sum is exact, so
// it is the same for every thread count.
int64_t fastTreeSatisfied(const treeNode *root, const qrtNode *quartets, int threads);

// ---- the tries ----

// One try: its seed and what its tree satisfies.
struct fastTry {
  uint64_t seed;
  bool failed;        // a level found no usable cut: no tree, no count
  int64_t satisfied;  // the tokens its tree satisfies
};

// The line printed for a try (numbered from 1), ended by a newline:
// "try 3: seed 3, satisfied 41234 of 50000 (0.824680)", or for a try that
// failed "try 3: seed 3, no usable cut for a level of N species and Q quartets".
std::string fastTryLine(int number, const fastTry &attempt, int64_t qrtCount,
                        const fastRunReport &failure);

// The closing line, ended by a newline:
// "best of 4 tries: seed 3, satisfied 41234 of 50000 (0.824680)".
std::string fastBestLine(int tries, const fastTry &best, int64_t qrtCount);

// Runs solveFast with `settings` at seeds settings.seed, settings.seed + 1,
// ... (wrapping past 2^64 - 1), `tries` of them (1 or more), on the same lists
// (borrowed), and prints each try's line on standard output as it ends.
// Returns the tree with the most satisfied tokens, the earliest try's among
// equals, with *best set to that try; every other tree is released.  A try
// whose level finds no usable cut is passed over; when every try fails,
// returns null with *failure set to the first failed try's report.
treeNode *solveFastTries(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                         int maxEle, const fastRunSettings &settings, int tries, fastTry *best,
                         fastRunReport *failure);

#endif
