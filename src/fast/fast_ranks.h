// The fast mode over several MPI ranks, `mpirun -n R tavrin qrtt=<file>
// mode=fast [threads=<per rank>] [split=<depth>]`: the same tree as one
// process gives, from the same levels, seeds and draws.
//
// Rank 0 reads the file and sends each rank the quartets that name its block
// of the first level's rows (blocks balanced by the records naming them).
// Levels above the split depth are solved by all ranks together, one after
// another: each rank builds and weighs its rows, the sweeps' new vectors are
// gathered on every rank, and the scores and the refinement's moves are
// integer sums and a best move found across the ranks (fast/fast_cut.h).
// Each rank routes the quartets it owns (those whose first species is its
// row) to the sides, and a side that is split again gets its quartets sent
// to its own blocks' ranks.  The levels at the split depth (and the smaller
// ones above it) go whole to ranks, largest first to the rank with the least
// work so far; each rank solves its levels as the fast mode does on one
// process, and sends the trees to rank 0, which hangs the uncovered elements
// and joins as the fast mode does.
#ifndef TAVRIN_FAST_FAST_RANKS_H
#define TAVRIN_FAST_FAST_RANKS_H

#include <cstdint>
#include <vector>

#include "fast/fast_run.h"
#include "records.h"

// Levels of fewer species than this go whole to a rank even above the split
// depth, unless split= asked for the depth.
constexpr int kLeastSplitSpecies = 2000;

// The split depth without split=: one more than the levels it takes to have
// a level for every rank, so that the whole levels can be shared out
// (0 for one rank).
int defaultSplitDepth(int ranks);

// What a run over ranks did besides its tree.
struct rankRunReport {
  int splitLevels = 0;           // levels solved by all ranks together
  int wholeLevels = 0;           // levels handed out whole
  std::vector<int64_t> peakKiB;  // on rank 0: each rank's peak resident memory
  // Wall seconds on this rank: the first level's quartets sent out, the
  // shared levels, the whole levels (sent out and solved), and the trees
  // sent to rank 0 and joined there.
  double sendSeconds = 0, sharedSeconds = 0, wholeSeconds = 0, joinSeconds = 0;
  std::vector<double> wholeSecondsOfRank;  // on rank 0: each rank's wholeSeconds
};

// Every rank calls this at the same point with the same settings.  Rank 0
// passes the reader's lists (borrowed); the other ranks pass nulls, 0 and -1.
// When releaseQuartets is set, rank 0 releases the reader's records once it
// has sent them (releaseQuartetRecords, io/quartets.h).  Returns on rank 0
// the tree one process would return (solveFast) and null on every other rank;
// on rank 0 null too when a level found no usable cut (report->failed says
// which).  settings.split is the split depth (from defaultSplitDepth when
// negative), and with split= given (settings.splitGiven) levels above it are
// split however small they are.
treeNode *solveFastOnRanks(const qrtNode *quartets, const eleNode *elements, int64_t qrtCount,
                           int maxEle, bool releaseQuartets, const fastRunSettings &settings,
                           fastRunReport *report, rankRunReport *ranks);

// ---- pieces, for the tests ----

// Cut points of n elements into `parts` blocks (parts + 1 entries, 0 first
// and n last) so that each block's summed weight comes as near as the
// elements allow to an equal share: block r ends at the first element where
// the prefix sum reaches (r + 1) / parts of the total.  Blocks may be empty.
std::vector<size_t> balancedBlocks(const int64_t *weight, size_t n, int parts);

// A tree (its shape, leaf values, lengths and son order) as bytes, and back.
void appendTreeBytes(const treeNode *root, std::vector<char> *bytes);
treeNode *treeFromBytes(const char **at);

#endif
