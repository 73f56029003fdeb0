// Model trees over a range of species ids, and the queries on a tree through
// its leaf table (an array of leaf pointers indexed by species id): lowest
// common ancestors and the distance between two leaves, in edges or in summed
// edge lengths.  The queries keep their scratch marks in the tree's own nodes:
// ancestor marks in `val` of internal nodes (cleared back to -1 before a query
// returns) and distance marks in `dist` (-1 only while a query has cleared a
// node; every other value, 0 included, is a mark).
#ifndef TAVRIN_TREE_MODEL_TREES_H
#define TAVRIN_TREE_MODEL_TREES_H

#include "records.h"

// ---- model trees -----------------------------------------------------------

// Allocates a rooted binary tree whose leaves are the species `first` to
// `last`, each entered in `leaves` at its id (the table needs `last` + 1
// entries).  Each node takes the counter's value when it is made, before its
// subtrees, so ids run in pre-order.  A node over first..last (first < last)
// splits it at m into first..m, its first son, and m + 1..last, its second:
// `mode` 0 takes m = first + (last - first) / 2, so an odd count gives the
// first part the extra species; any other mode draws m = first +
// randInt(last - first), one draw per internal node, before the draws of its
// subtrees.  Every `len` is 0.  With `last` below `first` the result is one
// internal node without sons and the table is not touched.  A negative `first`
// (with `last` not below it) names no table entry: the process ends with exit
// code 8 after "ERROR ERROR: a model tree needs species ids of 0 or more, not
// %d\n", before anything is made.
treeNode *make_tree(int first, int last, int mode, int *nodeCounter, treeNode **leaves);

// ---- ancestor marks --------------------------------------------------------

// Walks up from `node`, counting steps from `depth`.  With a mark (`mark` not
// -1) every node is set to it until the first node that already holds a mark,
// which is left as it is; the result is the depth of that node, or of the root.
// With -1 the walk clears every node up to the root and returns the root's
// depth.  A null `node` prints "invalid tree" on its own line and returns -1.
int mark_parent(treeNode *node, int mark, int depth);

// Marks upwards from `x` with `xMark`, then counts the steps from `y` up to the
// first node of that path by marking with `yMark`, then clears both paths to
// the root.  Returns the count (mark_parent's result for `y`).
int steps_to_meeting(treeNode *x, int xMark, treeNode *y, int yMark);

// Returns the lowest common ancestor of the fathers of the leaves of species
// `i` and `j`: the father of the leaf when i equals j.  Prints "\nfather of leaf
// %d with id %d, and of leaf %d with id %d is node with id %d\n".  Leaves two
// trees' marks as they were.  The ids go through `table_leaf`.
treeNode *lca(int i, int j, treeNode **leaves);

// The leaf of species `id` in `leaves`, for the queries.  An id below 0 or
// beyond an int, or an empty entry, ends the process with exit code 8 after
// "ERROR ERROR: species %ld has no leaf in the tree\n"; a leaf without a
// father (a tree that is one lone leaf) after "ERROR ERROR: the leaf of
// species %ld has no father, so it has no ancestor\n".  The table must have an
// entry at `id`; its size is the caller's to know.
treeNode *table_leaf(treeNode **leaves, long id);

// ---- distances -------------------------------------------------------------

// Clears distance marks upwards from `node` (null: nothing): sets `dist` to -1
// and goes on to the father, stopping at the first node already at -1 or after
// the root.
void reset_dist(treeNode *node);

// The upward walk of an edge-count query from `node` at `depth`: a cleared node
// takes the depth as its mark and the walk goes on with depth + 1; at the first
// marked node the result is depth + mark.  A walk that clears the root without
// meeting a mark returns 0.  A mark beyond an int (left by a length query) is
// read as the nearest int, and a mark that is not a number as 0.
int topological_dist(treeNode *node, int depth);

// The upward walk of a length query from `node` at distance `sum`: a cleared
// node takes the sum as its mark and the walk goes on with the sum plus the
// node's `len`; at the first marked node the result is mark + sum; a walk that
// clears the root without meeting a mark returns 0.  Prints "at node %d, dist
// =%f\n" for each node reached, "found the lca with dist %f. Returning %f\n"
// at a mark, then "returned %f\n" with the result once for each node that
// went on to its father.
double real_dist(treeNode *node, double sum);

// The number of edges between the leaves of species `i` and `j`, or -1 when
// i equals j (then the table is not read).  The ids go through `table_leaf`.
int topological_pairwise_dist(treeNode **leaves, int i, int j);

// The sum of the edge lengths between the leaves of species `i` and `j`, each
// rounded length widened to double; 0 when i equals j, without output and
// without reading the table.  Prints "\nsetting dist from leaf %d\n" before the
// walk from each leaf, the walks' lines, and "dist returned %12.5f\n".  The ids
// go through `table_leaf`.
double real_pairwise_dist(treeNode **leaves, int i, int j);

#endif
