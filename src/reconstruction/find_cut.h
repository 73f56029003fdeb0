// One level of the recursive reconstruction: from a list of elements and the
// quartets over them to a tree whose leaves are exactly those elements.
#ifndef TAVRIN_FIND_CUT_H
#define TAVRIN_FIND_CUT_H

#include "records.h"

// Returns the root of a tree over the n elements of `elements`, each leaf once.
// Consumes both lists; new nodes take their ids from *nodeCounter.
treeNode *find_cut(eleNode *elements, int n, qrtNode *quartets, int qrtCount, int maxEle,
                   int *nodeCounter);

#endif
