// Quartet routing and outgroup substitution.
#include "reconstruction/routing.h"

#include <cstdlib>

#include "base/alloc.h"

void splitQuartets(qrtNode *quartets, const int *part, const int *localIndex, qrtNode **side0,
                   int64_t *count0, qrtNode **side1, int64_t *count1) {
  // Each tail points at the link to fill next, first the caller's head and then the last record's
  // next, so an empty list needs no special case.
  qrtNode **tail0 = side0;
  qrtNode **tail1 = side1;
  while (quartets != nullptr) {
    qrtNode *next = quartets->next;
    int onSide1 = 0;
    for (int k = 0; k < 4; k++) onSide1 += part[localIndex[quartets->sp[k]]] != 0;
    // With sides 0, 1, 0, 0, onSide1 is 1 and 4 - 1 = 3 picks side 0; a sum of 2 meets neither
    // test.
    if (4 - onSide1 >= 3) {
      *tail0 = quartets;
      tail0 = &quartets->next;
      *count0 += quartets->count;
    } else if (onSide1 >= 3) {
      *tail1 = quartets;
      tail1 = &quartets->next;
      *count1 += quartets->count;
    }
    quartets = next;
  }
  *tail0 = nullptr;
  *tail1 = nullptr;
}

void add_outgroup(qrtNode *quartets, eleNode **elements, int *coveredCount, eleNode **uncovered,
                  const int *part, int side, int outgroup, const int *localIndex, int maxEle) {
  // A mark, not a tally: a species may be named by more records than an int
  // counts.
  int *covered = (int *)my_calloc((size_t)maxEle + 4, sizeof(int));
  for (qrtNode *q = quartets; q != nullptr; q = q->next) {
    for (int k = 0; k < 4; k++) {
      if ((part[localIndex[q->sp[k]]] != 0) != (side != 0)) q->sp[k] = outgroup;
      // Marked after the substitution, so the outgroup counts as named and the species it replaced
      // does not.
      covered[q->sp[k]] = 1;
    }
  }
  // The kept list is rebuilt over the one being walked: from 5, 7, 9 with 7 unmarked, `*elements`
  // becomes 5, 9.
  eleNode **keptTail = elements;
  eleNode **uncoveredTail = uncovered;
  for (eleNode *e = *elements, *next; e != nullptr; e = next) {
    next = e->next;
    if (covered[e->ele] != 0) {
      *keptTail = e;
      keptTail = &e->next;
      (*coveredCount)++;
    } else {
      *uncoveredTail = e;
      uncoveredTail = &e->next;
    }
  }
  *keptTail = nullptr;
  *uncoveredTail = nullptr;
  free(covered);
}
