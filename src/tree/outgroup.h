// Rooting a tree with taxon names at an outgroup: the root goes on the branch
// that separates exactly the named taxa from the rest, and the written tree has a
// root of two sons, the outgroup's side first.  The tree is read as unrooted
// first, so where its root stood does not matter.
#ifndef TAVRIN_TREE_OUTGROUP_H
#define TAVRIN_TREE_OUTGROUP_H

#include <string>
#include <vector>

#include "io/name_tree.h"

// Reads the value of root=, taxon names separated by ',' and taken as they
// stand (no quotes, no blanks trimmed, so a name holding a ',' cannot be
// given), into *names in the order given.  Returns false with *error set for
// an empty value ("root= needs the outgroup's taxa"), an empty name ("root=
// holds an empty name") or a name given twice ("root= names 'A' twice").
bool readOutgroupNames(const char *text, std::vector<std::string> *names, std::string *error);

// Writes into *rooted (filled afresh) `tree` rooted on the branch that separates
// the leaves named `outgroup` (leaf labels, compared byte for byte) from the
// others.  How the tree is read and written:
// - Read as unrooted: a root of two sons is no node (its two branches are one
//   branch: lengths added, the first son's label kept, else the second's),
//   and nor is a node of one son (the branches above and below it are one:
//   lengths added, the lowest label kept; a label on a one-son node above a
//   leaf has no internal branch to go to and is dropped).  The old root's own
//   label and a one-son root's branch are dropped, and so is a label on a
//   terminal branch once its lower end is the leaf.
// - The new root has two sons, the outgroup's side first; it has no label
//   and no length.  The branch it cuts gives half its length to each son
//   (none when it had none) and its label to each son that is not a leaf.
// - Every other branch keeps its label and length, now on whichever of its
//   ends is the lower one.  Below the root, a node keeps its sons in their
//   order; a node reached from one of its former sons has its other sons in
//   their order and then its former father.
// - When the tree already has a root of two sons on that branch, only the
//   order of its sons may change: both sons keep their labels and lengths.
// Returns false, with *rooted untouched and *error set to the whole message,
// when a name is no leaf ("taxon 'Z' is not in the tree"), labels two leaves
// ("taxon 'A' labels two leaves"), the names are every leaf ("the outgroup
// holds every taxon of the tree; it must leave one out"), or no branch separates
// exactly them: "the outgroup is not one side of any branch; the smallest
// side holding it is A,B,C (3 taxa)" names the fewest leaves that one side of
// a branch holds with every outgroup taxon (the first such branch in
// pre-order on a tie; names as Newick writes them, in the tree's leaf order).
// `outgroup` must not be empty.
bool rootAtOutgroup(const nameTree &tree, const std::vector<std::string> &outgroup,
                    nameTree *rooted, std::string *error);

// The length of a branch as it is written after it is added up or halved:
// the fewest significant digits that read back as `value`.
std::string writtenLength(double value);

#endif
