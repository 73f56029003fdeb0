#include "reconstruction/list_checks.h"

#include <cstdio>

#include "base/exit_codes.h"
#include "base/fatal.h"

// Counts are kept in 64 bits, so that even a list longer than any int is
// counted right and reported as unequal; for every count an int holds the text
// is what "%d" prints.
static long long countElements(const eleNode *list) {
  long long counted = 0;
  for (; list != nullptr; list = list->next) counted++;
  return counted;
}

int ckQuartets(const qrtNode *quartets, int64_t expected) {
  long long counted = 0;
  for (; quartets != nullptr; quartets = quartets->next) counted += quartets->count;
  if (counted != expected)
    fatal(EXIT_BAD_INPUT, "Unequal number of quartets %lld and qrt cnt %lld\n", counted,
          (long long)expected);
  return 1;
}

int ckElements(const eleNode *elements, int expected) {
  long long counted = countElements(elements);
  if (counted != expected)
    fatal(EXIT_BAD_INPUT, "Unequal number of elements %lld and ele cnt %d\n", counted, expected);
  return 1;
}

void printPart(const int *part, int n) {
  int onSide0 = 0, onSide1 = 0;
  printf("\n\nPart returned for graph with %d nodes is\n", n);
  for (int i = 0; i < n; i++) {
    printf("element %d is on side %d\n", i, part[i]);
    if (part[i] == 0)
      onSide0++;
    else
      onSide1++;
  }
  printf("\nNumber of elements in parts is %d/%d\n\n", onSide0, onSide1);
}
