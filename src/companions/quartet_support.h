// What a stream of quartet tokens says about every internal branch of one
// tree: for each branch, how many tokens around it show each of its three
// pairings, and how many distinct 4-sets lie around it.  The record borrows the
// tree's branches and its quartet judge and owns the counts and 4-set keys it
// gathers until the collection ends.
#ifndef TAVRIN_COMPANIONS_QUARTET_SUPPORT_H
#define TAVRIN_COMPANIONS_QUARTET_SUPPORT_H

#include <cstdint>
#include <vector>

#include "companions/quartet_judge.h"
#include "genetrees/tree_branches.h"

// ---- collecting ---------------------------------------------------------

// A token is around a branch when its four leaves lie in four quadrants, two
// on each side; at most one branch qualifies.  For the tree's pairing
// {p,q}|{s,t} of the token, the pair on one side meets in an end node of the
// branch: the lower end `node`, or the upper end `partner` of the branch
// between the sons of a two-son root.  The other pair meets above that end
// node, or beside it, but never below, so the end node is whichever of the
// two meeting nodes comes later in pre-order.  The other pair then lies on
// the far side, and in two of its quadrants exactly when it meets in the far
// end node, or when one of its leaves lies under the far end and the other
// does not.  So a token costs two lookups of meetingNode and one of the end
// record below; only a token around a branch that contradicts the tree needs
// the quadrants of its leaves.
//
// Distinct 4-sets are counted from keys, one per token around a branch: the
// four ranks in increasing order packed into 64 bits (16 bits each) when the
// tree has at most 65,536 leaves, into 128 bits (32 each) otherwise.  At the
// end the keys are grouped by branch, each group sorted and its runs counted.
struct branchEnd {
  int branch;        // the branch this node is an end of; -1 for a node that is no end
  int far;           // the branch's other end
  int farLo, farHi;  // the leaf ranks under the far end: farLo..farHi-1
};

struct quartetSupport {
  const treeBranches *branches;      // borrowed: the tree's branches
  const quartetJudge *judge;         // borrowed: the same tree's judge
  std::vector<branchEnd> ends;       // per node: the branch that node is the lower end of, or
                                     // either end for the branch between a two-son root's sons
  std::vector<long long> shown;      // 3 per branch: tokens around it showing x[0], x[1], x[2]
  bool wide;                         // whether keys take 128 bits
  std::vector<int> keyBranch;        // the branch of each token around one, in the order added
  std::vector<uint64_t> narrowKeys;  // its key, when !wide
  std::vector<unsigned __int128> wideKeys;  // its key, when wide
};

// Starts collecting for the branches of `branches` (borrowed; built with
// findTreeBranches from the same father array as `judge`, also borrowed).
// Fills *support afresh.
void startQuartetSupport(const treeBranches *branches, const quartetJudge *judge,
                         quartetSupport *support);

// Adds the token r[0],r[1]|r[2],r[3], given as four distinct leaf ranks whose
// tree pairing is `pairing` as quartetPairing returns it (0, 1, 2, or -1 for
// unresolved, which is around no branch).  A token that repeats an earlier
// one counts again in x; m counts its 4-set once.
void addSupportQuartet(quartetSupport *support, const int r[4], int pairing);

// Ends the collection: counts->at(b) for every branch b of the tree (x as
// branchCounts defines them, m the distinct 4-sets around b among the tokens
// added).  Fills *counts afresh and releases the keys and counts of *support,
// which may be started again.
void finishQuartetSupport(quartetSupport *support, std::vector<branchCounts> *counts);

#endif
