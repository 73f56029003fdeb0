// The tree printers: the run's Newick writer and two diagnostic printers to
// standard output.  Each writes the node, everything below it and the brothers
// that follow it, sons from the front of each son list; none writes ";" or a
// line end.  A negative `val` is an internal node, any other value a leaf.
#ifndef TAVRIN_TREE_PRINTERS_H
#define TAVRIN_TREE_PRINTERS_H

#include <cstdio>

#include "records.h"

// Writes Newick with leaf labels only ("%d"): no lengths, no internal labels,
// no blanks.  An internal node without sons writes nothing.  Borrows `file`,
// which must be open.
void print_tree2file(treeNode *node, FILE *file);

// Prints Newick with lengths: a leaf as "%d:%2.4f" (val, len), an internal node
// as "(" sons "):%2.4f" with its own len, then "[%d]" with the id when `ids` is
// non-zero.
void print_tree(treeNode *node, int ids);

// Prints Newick without lengths: a leaf as "%d", an internal node as "(" sons
// ")", then ":[%d]" with the id when `ids` is non-zero.
void print_tree_no_length(treeNode *node, int ids);

#endif
