// Bootstrap support: how often each internal branch of a tree comes back in
// the trees of replicates (gene trees drawn again, or the genes' own bootstrap
// trees), as counts and as the percentages the labels show
// (appendBootstrapTree in support_output.h writes the labelled tree).  A branch is
// its split, the two sides its removal leaves, so the trees are compared
// unrooted and however their sons are ordered.
#ifndef TAVRIN_GENETREES_BOOTSTRAP_SUPPORT_H
#define TAVRIN_GENETREES_BOOTSTRAP_SUPPORT_H

#include <string>
#include <vector>

#include "genetrees/tree_branches.h"
#include "io/name_tree.h"

// For every branch of `branches` (found on `tree`), in branch order, how many
// of `replicates` hold its split, into *returns.  Leaves are matched by
// label; a replicate's leaf that is no leaf of `tree` is ignored.  On the taxa
// T both trees hold, a replicate holds a branch whose sides are A and B when
// A and B each keep two taxa of T or more and some branch of the replicate
// splits T into A's and B's taxa of T; a replicate that lacks taxa of `tree`
// thus still counts for the branches it can tell apart, and never for one
// its taxa cannot show.  Each replicate costs time and memory about its nodes
// times the leaves of `tree` / 64 words.
void countBranchReturns(const nameTree &tree, const treeBranches &branches,
                        const std::vector<nameTree> &replicates, std::vector<int> *returns);

// The same by comparing the sides as sets of labels, branch against branch:
// the straightforward form, which the tests hold the one above to.
void countBranchReturnsBySets(const nameTree &tree, const treeBranches &branches,
                              const std::vector<nameTree> &replicates, std::vector<int> *returns);

// 100 returns / replicates rounded to the nearest whole number, halves up:
// the percentage a bootstrap label shows, 0 to 100.  replicates > 0.
int bootstrapPercent(long long returns, long long replicates);

#endif
