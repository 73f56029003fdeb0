// Diagnostic checks of a level's lists and a printer for a cut.  The
// reconstruction run does not call them; they serve when a level is examined
// by hand.
#ifndef TAVRIN_RECONSTRUCTION_LIST_CHECKS_H
#define TAVRIN_RECONSTRUCTION_LIST_CHECKS_H

#include <cstdint>

#include "records.h"

// Returns 1 when the records of `quartets` stand for exactly `expected` tokens
// (the sum of their counts, the number a level passes around).  Otherwise
// prints "Unequal number of quartets <counted> and qrt cnt <expected>" and ends
// the process with exit code 8.  Borrows the list.
int ckQuartets(const qrtNode *quartets, int64_t expected);

// The same check for an element list, with "Unequal number of elements
// <counted> and ele cnt <expected>".
int ckElements(const eleNode *elements, int expected);

// Prints the cut `part` over local indices 0..n-1 on standard output: a header
// with n, one "element i is on side s" line per index, and a last line with the
// number of elements on side 0 and on side 1 (an entry other than 0 counts as
// side 1, as the split of a level reads it).  Borrows `part`.
void printPart(const int *part, int n);

#endif
