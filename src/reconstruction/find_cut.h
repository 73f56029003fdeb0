// One level of the recursive reconstruction: from a list of elements and the
// quartets over them to a tree whose leaves are exactly those elements.
#ifndef TAVRIN_FIND_CUT_H
#define TAVRIN_FIND_CUT_H

#include <cstdint>
#include <cstdio>

#include "general/run_log.h"
#include "records.h"

// Returns the root of a tree over the n elements of `elements`, each leaf once.
// Consumes both lists; every species a quartet names must be one of the
// elements.  `qrtCount` is the level's number of tokens, the sum of its
// records' counts.  New nodes take their ids from *nodeCounter.  A level whose
// ratio search finds no usable cut appends a failure report to the run log and
// ends the process with exit code 8; so does a level with more tokens than the
// count matrices hold (checkMatrixCounts).
treeNode *find_cut(eleNode *elements, int n, qrtNode *quartets, int64_t qrtCount, int maxEle,
                   int *nodeCounter);

// The count matrices are ints, and a pair's count can reach the level's token
// count.  Returns when `qrtCount` is at most INT_MAX; otherwise prints
// "ERROR ERROR ERROR: <count> quartets at one level are more than the count
// matrices hold (2147483647)" and ends the process with exit code 8.
void checkMatrixCounts(int64_t qrtCount);

// Splits the level's elements by `part` (indexed by local index), gives each
// side the element of the other side that comes last in the level's list as
// its outgroup representative, routes the quartets, solves side 0 completely
// and then side 1, and returns the join of the two side trees.  Consumes both
// lists and releases `part`.
treeNode *splitElements(eleNode *elements, qrtNode *quartets, int *part, const int *localIndex,
                        int maxEle, int *nodeCounter);

// Writes the failure report of a level to `log`: a time stamp and a line of
// dashes, the graph size and token count, then one line per token with the
// local indices of its species: a record's copies on consecutive lines, in the
// list's order, numbered from 0 on.  Borrows everything.
void writeFailureReport(FILE *log, int n, const qrtNode *quartets, int64_t qrtCount,
                        const int *localIndex);

#endif
