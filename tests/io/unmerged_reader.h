// The quartet reader in its straightforward form, kept as the tests'
// reference for the merging reader: one record per token, count 1.
#ifndef TAVRIN_UNMERGED_READER_H
#define TAVRIN_UNMERGED_READER_H

#include <cstdint>

#include "records.h"

// readQuartets as it reads without merging: allocates one record per token
// (count 1, each its own allocation), linked in file order, with the same
// element list, lines, refusals and exits.  Returns the number of tokens.
int64_t readQuartetsUnmerged(const char *fileName, qrtNode **quartets, eleNode **elements,
                             int *maxEle);

#endif
