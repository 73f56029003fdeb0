// Rerooting a tree at a leaf and joining two side trees at their outgroup
// leaves, the last step of every level of the reconstruction; and two small
// operations on leaf tables (arrays of leaf pointers indexed by species id).
#ifndef TAVRIN_TREE_REROOT_H
#define TAVRIN_TREE_REROOT_H

#include "records.h"

// ---- rerooting and joining -------------------------------------------------

// Relinks the tree holding the leaf `outg_node` so that the leaf hangs under a
// new root, and returns that root.  The root's sons are the leaf's former
// father, then the leaf; each node of the former path up from the leaf's
// father takes its former father as first son, before its other sons.  An old
// root left with one son is released and its son takes its place in front of
// its new father's sons; the new root then takes the old root's id and the
// counter goes back down by one.  No other id, `val` or `len` changes.
// A leaf without a father comes back as the only son of a new root.
// `oldRoot` is not read.
treeNode *reroot_tree(treeNode *outg_node, treeNode *oldRoot, int *nodeCounter);

// Consumes two trees and returns one holding every leaf of both except the
// leaf labelled `outg0` of the first and `outg1` of the second: each tree is
// rerooted at its outgroup leaf, the leaf is released, and what remains hangs
// under a new root, the second tree's remainder first.  The new root takes the
// first outgroup leaf's id.  Each tree needs an internal root and one leaf with
// its outgroup label.  `maxEle` is not read.
treeNode *join_trees(treeNode *t0, int outg0, treeNode *t1, int outg1, int maxEle,
                     int *nodeCounter);

// ---- leaf tables -----------------------------------------------------------

// Prints "\nIn merge leaves" on its own line, then copies every present entry
// 0..n of `leaves2` into `leaves1`; a species present in both fails an
// assertion.  Returns 0.
int merge_leaves(treeNode **leaves1, treeNode **leaves2, int n);

// Checks entries 0..n-1 of a leaf table against the tree under `root`: every
// present entry i must be a leaf labelled i whose chain of fathers ends at
// `root`.  Returns the number of entries that fail; 0 when all hold.  Prints
// nothing, changes nothing.
int check_leaves(treeNode **leaves, treeNode *root, int n);

#endif
