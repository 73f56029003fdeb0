// The refinement of cut/refine.h for large levels: the same passes, with the
// unlocked elements in an indexed binary heap ordered by gain (largest first,
// ties to the lowest index) instead of a scan per move, and each pass's best
// cut found by undoing the moves made after it instead of a copy per new best.
// A pass costs O((n + non-zeros) log n); the passes can be cut short.
#ifndef TAVRIN_FAST_PRIORITY_REFINE_H
#define TAVRIN_FAST_PRIORITY_REFINE_H

#include <cstddef>
#include <vector>

#include "cut/sparse_rows.h"

// Limits of the refinement; zero or less means none.
struct refineLimits {
  int stallMoves = 0;  // a pass ends after this many moves in a row without a new best cut
  int maxPasses = 0;   // at most this many passes
};

// Improves `part` (n sides 0/1, read and written) over the symmetric rows
// (borrowed).  Without limits it leaves exactly the cut refineCut leaves on
// the same rows: every pass moves every element once, always the unlocked one
// of largest gain, ties to the lowest index; the best cut met in a pass is
// kept; passes repeat while one found a strictly better cut.  A pass ended
// early by stallMoves keeps the best cut among the moves it made, and counts
// as improving when that cut is strictly better than the pass's start.  The
// running score is checked against a fresh score at the end of each pass
// (after every move in a checked build): "found different scores", exit 7.
// Allocates only scratch, released on return.  Defined for int64_t and
// wideWeight weights.
template <class W>
void refineCutByPriority(int *part, const sparseRowsOf<W> *rows, refineLimits limits);

// ---- a level's rows shared out over ranks ----

// Which rows of a level each rank holds, and this rank's rows met from each
// column: the rows are symmetric, so the rows of this rank with an entry in
// column k are the neighbours of k whose gains this rank keeps.
struct rankRows {
  std::vector<size_t> blocks;       // rankCount() + 1: rank r holds rows blocks[r] .. blocks[r+1]-1
  std::vector<size_t> columnStart;  // n + 1 offsets into columnRow
  std::vector<int> columnRow;       // column k's rows of this rank, rising
};

// Fills share->columnStart and columnRow from this rank's rows of `shape`
// (share->blocks set; the other rows empty).
void indexRankRows(const rowShape &shape, rankRows *share);

// refineCutByPriority over the ranks of `share`: every rank holds the whole
// cut and its own rows, keeps the gains of its rows' elements in a heap of
// its own, and each move is the best of the ranks' tops, found by one
// combination across the ranks.  Every rank makes the same moves as
// refineCutByPriority makes with all the rows, and leaves the same cut.
template <class W>
void refineCutByPriorityOnRanks(int *part, const sparseRowsOf<W> *rows, refineLimits limits,
                                const rankRows *share);

#endif
