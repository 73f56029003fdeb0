// The internal branches of a tree read as unrooted, and the quadrants around
// each: the parts the tree falls into when a branch and its two end nodes are
// taken away.  Nodes with one son are no nodes of the unrooted tree (the
// branches above and below them are one), and neither is a root with two
// sons, so its two branches are one branch between its sons.
#ifndef TAVRIN_GENETREES_TREE_BRANCHES_H
#define TAVRIN_GENETREES_TREE_BRANCHES_H

#include <vector>

#include "genetrees/wide_count.h"

// ---- branches ----------------------------------------------------------

// A run of leaf ranks in one quadrant: ranks `lo` up to the next run's lo (or
// to the last rank).
struct quadrantSpan {
  int lo;
  int quadrant;
};

// An internal branch: both ends are nodes of three branches or more.  The
// branch has two sides, the leaves at either end.  The *listed* side is the
// one with fewer leaves; on a tie, the one without rank 0.  Quadrants are
// numbered 0..listed-1 on the listed side (A, B, ... in the order of their
// lowest leaf rank) and listed..listed+other-1 on the other (C, D, ... in the
// same order).  So at a branch between two nodes of three branches, quadrants
// 0 and 2 hold the lowest rank of their sides, and x1 counts AB|CD, x2 AC|BD,
// x3 AD|BC.
struct treeBranch {
  int node;          // the lower end: the node (pre-order index) the branch stands above
  int partner;       // for the branch between the two sons of a two-son root, the
                     // other son (with one-son nodes skipped), which is the upper end;
                     // -1 for every other branch
  int lo, hi;        // the leaf ranks below `node`: lo..hi-1; the upper side holds the others
  bool lowerListed;  // whether the listed side is the lower one
  int listed;        // quadrants on the listed side: the sons at its end
  int other;         // quadrants on the other side
  std::vector<quadrantSpan> spans;  // every rank's quadrant, as runs from rank 0 up
  std::vector<int> quadrantSize;    // leaves in each quadrant
};

// The branches of one tree, with its leaves in rank (pre-order) order.
struct treeBranches {
  int leaves;
  std::vector<int> nodeOfRank;       // the node of each leaf rank
  std::vector<int> rankOfNode;       // a leaf's rank; -1 for a node with sons
  std::vector<treeBranch> branches;  // in pre-order of their lower ends
  std::vector<int> branchAt;         // node -> the branch whose `node` or `partner` it is; -1
};

// Finds the internal branches of the tree whose node i has father father[i],
// for nodes 0..count-1 in pre-order (father[0] == -1, father[i] < i).  A chain
// of one-son nodes between a branch's ends is part of the branch; `node` is
// the first node below the chain with two sons or more, and branchAt is -1 on
// the chain's nodes.  Fills *out afresh.
void findTreeBranches(const int *father, int count, treeBranches *out);

// The quadrant of the leaf of rank `rank` at `branch`.
int quadrantOfRank(const treeBranch &branch, int rank);

// The listed side's leaf ranks, in increasing order.
void listedRanks(const treeBranches &tree, const treeBranch &branch, std::vector<int> *ranks);

// ---- what the quartets around a branch say -------------------------------

// The quartets around one internal branch: those with one species in each of
// two different quadrants on either side.  With a, b in listed quadrants i < j
// and c, d in other quadrants k < l, x[0] counts ab|cd (the branch's own
// split), x[1] ac|bd and x[2] ad|bc.  Next to a polytomy (more than two
// quadrants on a side) which of x[1] and x[2] a quartet adds to follows the
// quadrants' order, so there x[1] + x[2] is what the topology says.  m is the
// number of 4-sets around the branch that the input holds: from a quartet
// file, the distinct 4-sets among its quartets; from gene trees, every 4-set
// of the tree's leaves around the branch.
struct branchCounts {
  wideCount x[3];
  wideCount m;
};

#endif
