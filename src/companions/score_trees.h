// tavrin-score trees=: every tree of a file scored against one quartet file or
// one set of gene trees.  The input is read once (the quartets kept in memory
// as ids, the gene trees as father arrays), every tree is read and checked
// before anything is printed, and then each tree's counts go to standard
// output as one tab-separated row, in file order.
#ifndef TAVRIN_COMPANIONS_SCORE_TREES_H
#define TAVRIN_COMPANIONS_SCORE_TREES_H

#include <cstddef>
#include <string>
#include <vector>

#include "companions/score.h"
#include "genetrees/wide_count.h"

// ---- quartets in memory -------------------------------------------------

// The quartets of a file as ids, in file order: blocks of at most
// kQuartetBlock quartets, four ids each (a block never moves once full, so
// the whole file costs its 16 bytes a quartet and no copy while it grows).
constexpr size_t kQuartetBlock = (size_t)1 << 16;
struct quartetBlocks {
  std::vector<std::vector<int>> blocks;  // each of 4 * (at most kQuartetBlock) ids, none empty
  size_t count;                          // the quartets in all blocks
};

// Appends the quartet sp[0..3] to *quartets.
void addQuartetIds(quartetBlocks *quartets, const int sp[4]);

// Sets *counts to the counts of every quartet of `quartets` (ids of at least
// 0), each counted as scoreQuartet counts it against the tree of `judge` and
// `ranks`.  Runs of whole blocks are counted by up to `threads` threads side by
// side; the counts are sums of whole numbers, so they do not depend on the
// thread count.  Borrows everything.
void scoreQuartetBlocks(const quartetBlocks &quartets, const quartetJudge *judge,
                        const speciesRanks *ranks, int threads, scoreCounts *counts);

// ---- the rows -----------------------------------------------------------

// The counts of one tree, as a row shows them.
struct scoreRow {
  long number;  // the tree's place in the file, from 1
  wideCount quartets, satisfied, contradicted, unresolved, missing, repeated;
};

// The header line, tab-separated and ending in a line end:
// tree quartets satisfied contradicted unresolved missing repeated
// satisfied_fraction normalized_score, then contracted when `contracted`.
std::string scoreRowsHeader(bool contracted);

// The row of `row` under that header: the number and the six counts in
// decimal, satisfied / quartets and satisfied / (satisfied + contradicted +
// unresolved) with six decimals (the second NA when that sum is 0), as the
// run over one tree prints them, then `*contracted` when it is not null.
std::string scoreRowText(const scoreRow &row, const long long *contracted);

// ---- the run ------------------------------------------------------------

// Reads every tree of parms->treesFile, then the input (qrtt= or genes=, with
// map=, individuals=, contract=), checks every tree as the run over one tree
// checks its tree, and prints the header and one row per tree.  A tree that
// does not parse or fails a check is bad input named by its number and line,
// as is a file without a tree: exit code 8 with a message on standard error
// and no row printed.  With gene trees, a tree of whose leaves fewer than half
// are taxa of the gene trees gets a warning on standard error naming it, and
// is scored.  Returns 0.
int runScoreTrees(const scoreParms *parms);

#endif
