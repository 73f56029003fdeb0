// Routing a level's quartets to the two sides of its cut, and substituting a
// side's outgroup representative into the quartets it received.  Records move
// between lists by relinking; only quartets split two against two are
// released.
#ifndef TAVRIN_ROUTING_H
#define TAVRIN_ROUTING_H

#include "records.h"

// Consumes `quartets`: each quartet with three or four species on one side of
// `part` (indexed by the species' local index) is appended to that side's list,
// in the level's order, and that side's count goes up by one from the value
// passed; a quartet split two against two is released.
void splitQuartets(qrtNode *quartets, const int *part, const int *localIndex, qrtNode **side0,
                   int *count0, qrtNode **side1, int *count1);

// Rewrites the side's quartets in place: the one species of the other side, if
// any, becomes `outgroup`.  Then relinks the side's element list into the
// elements some quartet names (left in `*elements`, in order, each adding one
// to `*coveredCount`) and the others (`*uncovered`, in order).  Borrows the
// quartets' list structure, `part` and `localIndex`; allocates nothing that
// outlives the call.
void add_outgroup(qrtNode *quartets, eleNode **elements, int *coveredCount, eleNode **uncovered,
                  const int *part, int side, int outgroup, const int *localIndex, int maxEle);

#endif
