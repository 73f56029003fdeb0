// Tree nodes and their primitive edits, star trees over element lists and the
// hanging of extra leaves.  Nodes are heap records that live until the process
// ends unless an edit removes them; a tree owns its nodes.
#ifndef TAVRIN_TREE_NODES_H
#define TAVRIN_TREE_NODES_H

#include "records.h"

// ---- making and linking nodes --------------------------------------------

// Allocates a node with `val` -1, `len` 0, `dist` 0, the given `id` and
// `father`, and no brother or son.  The father is only recorded: the node is
// not put into its son list.  An exhausted heap ends the process (code 8).
treeNode *newNode(treeNode *father, int id);

// Puts `son` in front of `father`'s son list and sets its father; the son's old
// links are overwritten, not unlinked.  A father whose `val` is not -1 ends the
// process with exit code 4.
void addSon(treeNode *father, treeNode *son);

// Relinks `son` out of `father`'s son list (the other sons keep their order)
// and clears its `father` and `brother`.  Returns -1 when `father` is null,
// otherwise 0, whether or not the son was found.
int detachSon(treeNode *father, treeNode *son);

// Removes `node` when it has exactly one son: the node is detached from its
// father and released, and its son is put in front of the father's son list.
// Returns 0 then; returns 1 and changes nothing when `node` has two or more
// sons.  `node` must have a son and a father.
int contract(treeNode *node);

// Searches `t`, everything below it, and the brothers that follow it, in
// pre-order, for a leaf labelled `label`.  Returns the first one met (in the
// order the printers write leaves), or null.  Borrows the tree.
treeNode *find_leaf(treeNode *t, int label);

// Walks the tree below `node` and the brothers that follow it; reads nothing
// else, changes nothing.
void check_tree(treeNode *node, treeNode *father);

// ---- star trees and extra leaves -----------------------------------------

// Builds a star: a root and one leaf per element record, in list order, each
// put in front of the root's son list, so the star is written in the reverse of
// the list order.  The root takes the counter's current value as its id, the
// leaves the following ones.  Consumes the element list.
treeNode *make_star_tree(eleNode *elements, int *nodeCounter);

// Hangs one new leaf per record of `uncovered`, in list order, in front of
// `node`'s son list (ids from the counter).  Consumes the list.  `node` must be
// internal.
void addUncovered(treeNode *node, eleNode *uncovered, int *nodeCounter);

// Releases every node of the tree under `root` (which may be null; its
// brothers are not its tree), without recursion, so trees of any depth go.
void freeTree(treeNode *root);

#endif
