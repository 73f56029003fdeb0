// Moving a detached subtree around a tree: putting it on an edge under a new
// node, taking it out again and dissolving the node left with a single son, and
// trying it on every edge below a node in turn.  An edge is named by its lower
// node.  The edits rewrite a node's link (the father's `son` field or the
// `brother` field of the son before it), so a replacement keeps the position.
#ifndef TAVRIN_TREE_SUBTREE_MOVES_H
#define TAVRIN_TREE_SUBTREE_MOVES_H

#include "records.h"

// ---- links -----------------------------------------------------------------

// Returns the address of the link that holds `node` in its father's son list:
// the father's `son` field for the first son, otherwise the `brother` field of
// the son just before it.  Borrows the tree.  A node without a father prints
// "\n\nERROR ERROR. the requested node %d has no father, so it is in no
// brothers list\n"; a node missing from its father's list (an empty list
// included) prints "\n\nERROR ERROR. the requested node %d was not found in its
// brothers list\n"; both end the process with exit code 6.
treeNode **find_preceedance(treeNode *node);

// ---- inserting and removing ------------------------------------------------

// Puts the detached subtree `s` on the edge above `e`: allocates a new internal
// node m (id = *nodeCounter, which goes up by one, `len` 0) that takes e's place
// and position in the father's son list, with sons e then s.  Relinks e and s
// under m and overwrites s's `father` and `brother`; e and s keep their `len`.
// e's link is found first, so an e outside its father's list ends the process
// as find_preceedance does (code 6).  Then, before an id is drawn, an `s` that
// is e itself or lies on the path from e up to the root would close a cycle:
// "ERROR ERROR. the subtree %d lies above node %d, so it cannot be inserted on
// its edge\n" with s's and e's ids, exit code 8.  An `s` still attached
// elsewhere in the tree cannot be told apart from a detached one without
// walking the whole tree and is not checked.  A null `s` fails an assertion.
void split_edge(treeNode *e, treeNode *s, int *nodeCounter);

// Relinks the subtree `s` out of its father f's son list (the other sons keep
// their order; s's own fields are not touched) and then applies check_one_son
// to f.  Returns f when f stays; when f is left with one son and has a father,
// f is dissolved and released, and the result is that son, which now holds f's
// place in the grandfather's son list.  A father-less `s` ends the process with
// find_preceedance's no-father message and code 6; an `s` that is its father's
// only son prints "ERROR ERROR, father of subtree %d, with id %d has only one
// son %d\n" (s's id, f's id, the only son's id) and ends with code 3; an `s`
// missing from f's list ends with code 6.
treeNode *removeSubtree(treeNode *s, int *nodeCounter);

// Dissolves `n` when it has exactly one son: the son takes n's place and
// position in the father's son list and n's `father`; n is released (its `len`
// is dropped) and, when its id was the last one drawn (*nodeCounter - 1), the
// counter goes back down by one.  Does nothing when `n` has no son or two or
// more, or when it has no father and id 0.  A father-less `n` with one son and
// another id prints "ERROR ERROR. A node different than 0 has null father!!!"
// (no line end) and ends with code 3.  A link that does not hold `n` prints
// "ERROR ERROR!! *prt %p != node %p\n" and ends with code 5; find_preceedance
// never returns such a link, so only a broken son list could reach it.
void check_one_son(treeNode *n, int *nodeCounter);

// ---- trying every edge -----------------------------------------------------

// Tries the detached subtree `s` on every edge below `v` in depth-first order,
// each edge before the edges below it, sons from the front: inserts it with
// split_edge, prints the whole tree `t` (print_tree, no ids), takes it out
// with removeSubtree and prints `t` again, then recurses into the son.  The
// edge above `v` is not tried.  Each node visited prints "\nIn insert all over.
// node is %d, subtree is %d\n"; a node without sons prints "arrived at a leaf
// %d\n" with its `val`, any other ends with "at allover, finished all
// brothers\n".  Every inserted node takes the counter's starting value, since
// each removal gives it back; the tree, the counter and `s` end as they were,
// with `s` detached again (its `father` and `brother` then carry no meaning).
void insert_subtree_allover(treeNode *t, treeNode *v, treeNode *s, int *nodeCounter);

#endif
