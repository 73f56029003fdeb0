// Gene-tree branches too weak to trust: every internal branch whose support
// label is below a given value becomes a polytomy before anything is counted.
// A label is read as a plain decimal number in the file's own scale (0-1 or
// 0-100, whichever the trees use); a branch without a label is kept.
#ifndef TAVRIN_GENETREES_WEAK_BRANCHES_H
#define TAVRIN_GENETREES_WEAK_BRANCHES_H

#include <string>

#include "io/name_tree.h"

// Reads `text` as a support value: an optional sign, digits with an optional
// fraction (or a fraction alone, as in .5), and an optional exponent, with
// nothing before or after.  Returns false for anything else, including an
// empty text, nan, inf and a value beyond a double.
bool readSupportValue(const std::string &text, double *value);

// Contracts, in place, every internal branch of *tree whose support label is
// strictly below `below`: the branch's lower node goes and its sons take its
// place among its father's sons, in their order.  Branches are read as in an
// unrooted tree:
// - the two son branches of a root of two sons are one branch; it is
//   contracted when either son's label is below (both sons then go, their
//   sons becoming the root's), and it is internal only when neither son is a
//   leaf;
// - a chain of one-son nodes is one branch with the node below it; it goes
//   whole when any label on it is below;
// - terminal branches (a leaf, or a chain above one) are never contracted.
// The root's own label stands on no branch and is not read.  Every other
// internal label must read as a number (readSupportValue), or nothing is
// changed and the first one in pre-order is put in *badLabel.
// Returns the number of branches contracted (a root's two sons count once),
// or -1 for a label that is not a number.  Leaves, their order and every
// kept node's label and length stay as they were; node indices change.
long long contractWeakBranches(nameTree *tree, double below, std::string *badLabel);

#endif
