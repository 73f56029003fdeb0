// Random triplets and quartets drawn from a rooted model tree through its leaf
// table, each with the topology the tree induces on its species.  A draw that
// repeats a species is rejected with 0, and the caller may draw again.  The
// only state touched is the ancestor marks of the tree's internal nodes, which
// every call clears again.
#ifndef TAVRIN_TREE_SAMPLING_H
#define TAVRIN_TREE_SAMPLING_H

#include "records.h"

// Returns the outgroup of species a, b and c in the tree rooted at its root:
// the one whose path meets the other two's highest.  Returns -1 when two of the
// ids are equal (the table is then not read), and -1 after printing "ERROR
// ERROR. such a rtiplet should NOT occur" on its own line when the three paths
// meet at one node.  The ids go through `table_leaf`.
long find_triplet_outgroup(long a, long b, long c, treeNode **leaves);

// Draws three species i, j, k from 0..n, in this order, with randInt(n + 1).
// When two are equal, returns 0 and leaves `triplet` as it was.  Otherwise
// writes the closer pair, in the order drawn, then the outgroup, and returns 1.
// A tree that does not resolve the three ends the process with exit code 8
// after "ERROR ERROR. invalid out1 %ld\n".  Every id from 0 to n needs a leaf
// with a father.  An n below 0, or at or beyond INT_MAX (n + 1 draws no int
// range), ends the process with exit code 8 after "ERROR ERROR: species to
// draw run from 0 to a largest id n of 0 to 2147483646, not %ld\n", before any
// draw.
long genRandomTriplet(long n, long *triplet, treeNode **leaves);

// Draws four species i, j, k, l from 0..n, in this order, with randInt(n + 1).
// When two are equal, returns 0 and leaves `quartet` as it was.  Otherwise
// writes the split the tree induces, as ab|cd: l and the species the tree pairs
// with it, then the other two, the later drawn first; returns 1.  The outgroup
// of i, j, k decides the second triplet asked (k, j, l when it is i; k, i, l
// when j; i, j, l when k); an unresolved first triplet ends the process with
// exit code 8 after "ERROR ERROR. invalid out1 %ld\n", an unresolved second
// one after "ERROR ERROR. invalid out2 %ld\n", or silently when the first
// outgroup was j.  The ids and n are as for `genRandomTriplet`.
long int genRandomQuartet(long int n, long int *quartet, treeNode **leaves);

#endif
