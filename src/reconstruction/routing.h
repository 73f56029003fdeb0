// Routing a level's quartets to the two sides of its cut, and substituting a
// side's outgroup representative into the quartets it received.  Records move
// between lists by relinking; quartets split two against two are dropped (the
// reader's records are never released one by one).  A record stands for
// `count` tokens and is routed with all of them.
#ifndef TAVRIN_RECONSTRUCTION_ROUTING_H
#define TAVRIN_RECONSTRUCTION_ROUTING_H

#include <cstdint>

#include "records.h"

// Consumes `quartets`: each record with three or four species on one side of
// `part` (indexed by the species' local index) is appended to that side's list,
// in the level's order, and that side's count goes up by the record's count
// from the value passed; a record split two against two is dropped from both.
void splitQuartets(qrtNode *quartets, const int *part, const int *localIndex, qrtNode **side0,
                   int64_t *count0, qrtNode **side1, int64_t *count1);

// Rewrites the side's quartets in place: the one species of the other side, if
// any, becomes `outgroup`.  Then relinks the side's element list into the
// elements some quartet names (left in `*elements`, in order, each adding one
// to `*coveredCount`) and the others (`*uncovered`, in order).  Borrows the
// quartets' list structure, `part` and `localIndex`; allocates nothing that
// outlives the call.
void add_outgroup(qrtNode *quartets, eleNode **elements, int *coveredCount, eleNode **uncovered,
                  const int *part, int side, int outgroup, const int *localIndex, int maxEle);

#endif
