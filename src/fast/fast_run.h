// The fast mode, `tavrin qrtt=<file> mode=fast [threads=] [seed=]`: the same
// recursion as the default run (a cut per level from a search over the ratio,
// the quartets routed to the sides with outgroup representatives, star trees
// for sides without quartets, rerooting and joining), on sparse graphs, with
// the two sides of every level solved as independent tasks and the rows of
// every sweep in parallel, on one oneTBB arena.  Each level draws from a
// generator of its own seeded from the run's seed and the level's place in
// the recursion, so the tree depends on the quartets and the seed only: not
// on the thread count, the order the tasks run in or the C library.  With
// tries= the run keeps the best of several seeds' trees (fast/fast_tries.h).
#ifndef TAVRIN_FAST_FAST_RUN_H
#define TAVRIN_FAST_FAST_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "fast/fast_search.h"
#include "reconstruction/driver.h"
#include "reconstruction/quartet_search.h"
#include "records.h"

// The seed of a run without seed=.
constexpr uint64_t kDefaultFastSeed = 1;

struct fastRunSettings {
  int threads = 1;  // of the arena, 1 or more
  uint64_t seed = kDefaultFastSeed;
  fastSearchSettings search;
  bool progress = false;       // the progress line on standard error
  double progressDelay = 2.0;  // seconds before the line first shows
  int tries = 0;               // tries=: runs from seeds seed, seed + 1, ...; 0 without the key
  searchStage level = kSearchNone;  // search=
  int split = -1;           // split=: the depth above which levels are split over MPI ranks
  bool splitGiven = false;  // split= was given
};

// The deepest split= takes.
constexpr int kMostSplitDepth = 30;

// The trees of more seeds whose clusters search=deep adds to the program.
constexpr int kDeepSeeds = 4;

// Appends to *trees the fast run's trees from seeds firstSeed, firstSeed + 1,
// ... (kDeepSeeds of them, a seed whose level finds no cut passed over) on
// `threads` threads, each as pre-order fathers with leaf val's taxon
// taxonOfSpecies[val].  Lists as for solveFast.
void fastSeedTrees(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount, int maxEle,
                   const int *taxonOfSpecies, uint64_t firstSeed, int threads,
                   std::vector<taxonTree> *trees);

// fastSeedTrees from the default seed: the default run's maker of more trees
// for search=deep (quartetRunMoreTrees, reconstruction/quartet_run.h).
void defaultRunSeedTrees(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                         int maxEle, const int *taxonOfSpecies, int threads,
                         std::vector<taxonTree> *trees);

// One solved level, for the benchmarks' tables.
struct fastLevelRecord {
  long long id;      // the level's serial number, 0 for the first
  long long parent;  // the serial number of the level it is a side of; -1 for the first
  int depth;         // 0 for the first level
  int n;             // its elements
  int64_t Q;         // its tokens
  double seconds;    // graph, search and routing, on the threads it had
  int cuts;
  int sweeps;
  double graphSeconds;  // of `seconds`: building the graph
  fastCutStats stages;  // the cuts' stages
};

// What a run did besides its tree.
struct fastRunReport {
  bool failed = false;                  // a level found no usable cut
  int failedN = 0;                      // that level's elements
  int64_t failedQ = 0;                  // and tokens
  std::vector<fastLevelRecord> levels;  // every level searched, in no fixed order
};

// Reconstructs the tree over `elements` from `quartets` (the reader's lists,
// qrtCount tokens in all, species ids at most maxEle; both borrowed, neither
// changed).  Returns its root, or null when a level found no usable cut
// (report->failed says which when `report` is given).  A quartet naming a
// species twice ends the process as the default run does ("ERROR ERROR
// ERROR: two species are the same", exit code 8).
treeNode *solveFast(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount, int maxEle,
                    const fastRunSettings &settings, fastRunReport *report);

// ---- the command ----

// True when the arguments hold a mode= key.
bool wantsFastRun(int argc, char **argv);

// The keys of the fast mode (the list's end has a null key).
extern const runKey kFastRunKeys[];

// Prints "ERROR !!!!!  Invalid input: <what>" and the fast mode's usage and
// ends the process with exit code 2.
[[noreturn]] void fastUsage(int argc, char **argv, const std::string &what);

// Reads mode= (only "fast"), seed= (0 to 2^64 - 1, default 1), tries= (1 to
// kMostFastTries, 0 when not given), search= (design, local or deep) and
// threads=;
// an argument that is no key of kFastRunKeys, or a value it does not take,
// prints the usage and ends the process with exit code 2.
void readFastKeys(int argc, char **argv, fastRunSettings *settings);

// The whole fast run after the banner: reads the keys and the quartet file,
// solves, writes the tree to `treeFile` (replacing it only once the tree is
// whole) and returns the exit code.  A level without a usable cut appends a
// short report to the run log and ends the process with exit code 8.  With
// tries= the file is read once, every try's line is printed, the written tree
// is the best try's, and the run fails so only when every try does.  With
// search= the stages' lines (quartet_search.h) follow the run's tree, and the
// tree written is the kept stage's (the design's written as without the key).
int runFastMode(int argc, char **argv, const char *qrtFile, const char *treeFile);

#endif
