// Helpers for the tests of one reconstruction level: quartet lists built from
// and read back into plain values.
#ifndef TAVRIN_LEVEL_TEST_UTIL_H
#define TAVRIN_LEVEL_TEST_UTIL_H

#include <array>
#include <vector>

#include "base/alloc.h"
#include "records.h"

using quartet = std::array<int, 4>;

// A quartet list holding `quartets` in the given order, from the guarded
// allocation like the reader's records.
inline qrtNode *quartetList(const std::vector<quartet> &quartets) {
  qrtNode *head = nullptr;
  for (auto it = quartets.rbegin(); it != quartets.rend(); ++it) {
    qrtNode *q = (qrtNode *)my_calloc(1, sizeof(qrtNode));
    for (int k = 0; k < 4; k++) q->sp[k] = (*it)[k];
    q->count = 1;
    q->next = head;
    head = q;
  }
  return head;
}

inline std::vector<quartet> quartetsOf(const qrtNode *list) {
  std::vector<quartet> out;
  for (; list != nullptr; list = list->next)
    out.push_back({list->sp[0], list->sp[1], list->sp[2], list->sp[3]});
  return out;
}

#endif
